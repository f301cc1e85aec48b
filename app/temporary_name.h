// The six letters or digits that make a temporary file's name unique beside its output.
#ifndef TOKTXT_APP_TEMPORARY_NAME_H_
#define TOKTXT_APP_TEMPORARY_NAME_H_

#include <cstdint>
#include <string>

namespace toktxt {

// Different on every call, also from the workers of one run side by side, and in every process:
// `process` is the process's id and `clock` a fine clock reading, both from the platform.
std::string UniqueSuffix(std::uint64_t process, std::uint64_t clock);

}  // namespace toktxt

#endif  // TOKTXT_APP_TEMPORARY_NAME_H_
