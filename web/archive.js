// archive.js: the page's reading of ZIP files. Loaded with
// fflate.js when a ZIP file comes or "Download all" is pressed; defines the global
// toktxtArchive.
//
// A ZIP file is read from its central directory, where every member's name and size stand
// before any byte of it is unpacked: a member larger than kMemberLimit when unpacked is refused
// by that size, unread, so that a small ZIP holding gigabytes of zeros costs nothing. A member is
// unpacked in pieces, and one that gives more bytes than its directory entry says (or than the
// limit) is stopped there and refused as well. Members are told apart by their names exactly.
(function (global) {
  'use strict';

  // The most bytes a member may unpack to: a GW-BASIC program is at most 65,535 bytes, its
  // listing a few hundred kilobytes, and a ZIP inside a ZIP is read from memory as a whole.
  const kMemberLimit = 64 * 1024 * 1024;
  // ZIP files inside ZIP files are opened this deep, no deeper (a ZIP may hold itself).
  const kDepthLimit = 8;
  // The compressed bytes given to the inflater at a time: at most about 16 MiB come out of them.
  const kInflatePiece = 16 * 1024;

  const utf8 = new TextDecoder('utf-8', { fatal: true });

  const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) +
    bytes[at + 3] * 0x1000000;
  const u64 = (bytes, at) => u32(bytes, at) + u32(bytes, at + 4) * 0x100000000;

  // The end of the central directory: its record's position, or -1.
  function endRecord(bytes) {
    const last = bytes.length - 22;
    for (let at = last; at >= 0 && at >= last - 65535; at--) {
      if (bytes[at] === 0x50 && bytes[at + 1] === 0x4B && bytes[at + 2] === 0x05 &&
        bytes[at + 3] === 0x06) {
        return at;
      }
    }
    return -1;
  }

  // The members of a ZIP file from its central directory: {name, nameBytes, utf8, method,
  // encrypted, packedSize, size, localOffset, folder}; `name` is UTF-8 when the member says so
  // or its bytes are, else the bytes through `dosName` (code page 437, as DOS archivers wrote
  // names). Throws an Error with a sentence when there is no directory to read.
  function members(bytes, dosName) {
    const end = endRecord(bytes);
    if (end < 0) throw new Error('it has no central directory: it is cut short or damaged');
    let count = u16(bytes, end + 10);
    let directory = u32(bytes, end + 16);
    let directorySize = u32(bytes, end + 12);
    // ZIP64: the counts and offsets of its own end record.
    if ((count === 0xFFFF || directory === 0xFFFFFFFF || directorySize === 0xFFFFFFFF) &&
      end >= 20 && u32(bytes, end - 20) === 0x07064B50) {
      const record = u64(bytes, end - 12);
      if (record + 56 <= bytes.length && u32(bytes, record) === 0x06064B50) {
        count = u64(bytes, record + 32);
        directorySize = u64(bytes, record + 40);
        directory = u64(bytes, record + 48);
      }
    }
    if (directory + directorySize > bytes.length) {
      throw new Error('its central directory lies beyond its end: it is cut short or damaged');
    }
    const found = [];
    let at = directory;
    for (let i = 0; i < count; i++) {
      if (at + 46 > bytes.length || u32(bytes, at) !== 0x02014B50) {
        throw new Error('its central directory is damaged after ' + i + ' members');
      }
      const flags = u16(bytes, at + 8);
      const nameLength = u16(bytes, at + 28);
      const extraLength = u16(bytes, at + 30);
      const commentLength = u16(bytes, at + 32);
      let packedSize = u32(bytes, at + 20);
      let size = u32(bytes, at + 24);
      let localOffset = u32(bytes, at + 42);
      const nameBytes = bytes.subarray(at + 46, at + 46 + nameLength);
      // The ZIP64 sizes and offset, where the 32-bit fields hold all ones.
      for (let extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;) {
        const id = u16(bytes, extra);
        const length = u16(bytes, extra + 2);
        if (id === 0x0001) {
          let field = extra + 4;
          if (size === 0xFFFFFFFF) { size = u64(bytes, field); field += 8; }
          if (packedSize === 0xFFFFFFFF) { packedSize = u64(bytes, field); field += 8; }
          if (localOffset === 0xFFFFFFFF) { localOffset = u64(bytes, field); field += 8; }
        }
        extra += 4 + length;
      }
      let name;
      let isUtf8 = (flags & 0x800) !== 0;
      try {
        name = utf8.decode(nameBytes);
        isUtf8 = true;
      } catch (error) {
        name = dosName(nameBytes);
      }
      found.push({ name, nameBytes, utf8: isUtf8, method: u16(bytes, at + 10),
        encrypted: (flags & 1) !== 0, packedSize, size, localOffset,
        folder: name.endsWith('/') || name.endsWith('\\') });
      at += 46 + nameLength + extraLength + commentLength;
    }
    return found;
  }

  // Why a member cannot be unpacked, before a byte of it is: a sentence, or null.
  function refusal(member) {
    if (member.encrypted) return 'it is encrypted, and the page has no password for it';
    if (member.method !== 0 && member.method !== 8) {
      return 'it is packed with a method the page does not unpack (method ' + member.method + ')';
    }
    if (member.size > kMemberLimit) {
      return 'it unpacks to ' + sizeText(member.size) + ', more than the ' +
        sizeText(kMemberLimit) + ' the page unpacks of one member';
    }
    return null;
  }

  // "1 GiB", "3.2 MiB", "512 bytes".
  function sizeText(size) {
    const units = [['GiB', 1024 * 1024 * 1024], ['MiB', 1024 * 1024], ['KiB', 1024]];
    for (const [unit, bytes] of units) {
      if (size >= bytes) {
        const value = size / bytes;
        return (value >= 10 || Number.isInteger(value) ? Math.round(value) : value.toFixed(1)) +
          ' ' + unit;
      }
    }
    return size + (size === 1 ? ' byte' : ' bytes');
  }

  // The bytes of a member: {bytes} or {refused: sentence}. `pause` is awaited between pieces
  // when the work has taken long (it gives the page its turn).
  async function unpack(bytes, member, pause) {
    const before = refusal(member);
    if (before !== null) return { refused: before };
    const local = member.localOffset;
    if (local + 30 > bytes.length || u32(bytes, local) !== 0x04034B50) {
      return { refused: 'its entry in the ZIP file is damaged' };
    }
    const start = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
    if (start + member.packedSize > bytes.length) {
      return { refused: 'its bytes lie beyond the end of the ZIP file: it is cut short' };
    }
    const packed = bytes.subarray(start, start + member.packedSize);
    if (member.method === 0) {
      if (member.packedSize !== member.size) return { refused: 'its sizes do not agree' };
      return { bytes: packed };
    }
    const out = new Uint8Array(member.size);
    let size = 0;
    let over = false;
    const inflater = new global.fflate.Inflate((chunk) => {
      if (over) return;
      if (size + chunk.length > member.size) {
        over = true;
        return;
      }
      out.set(chunk, size);
      size += chunk.length;
    });
    try {
      for (let at = 0; at < packed.length && !over; at += kInflatePiece) {
        const end = Math.min(packed.length, at + kInflatePiece);
        inflater.push(packed.subarray(at, end), end === packed.length);
        if (pause) await pause();
      }
      if (packed.length === 0) inflater.push(new Uint8Array(0), true);
    } catch (error) {
      return { refused: 'its packed bytes are damaged' };
    }
    if (over) {
      return { refused: 'it unpacks to more than the ' + sizeText(member.size) +
        ' its entry says, and was stopped there' };
    }
    if (size !== member.size) return { refused: 'it unpacks to fewer bytes than its entry says' };
    return { bytes: out };
  }

  global.toktxtArchive = { members, refusal, unpack, sizeText, kMemberLimit,
    kDepthLimit };
})(globalThis);
