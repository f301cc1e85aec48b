#!/usr/bin/env python3
"""Checks a JSON report of toktxt (--json) against its schema.

    check_json_report.py SCHEMA REPORT

Every line of REPORT is parsed as JSON on its own and validated against SCHEMA
(doc/toktxt-report.schema.json); every object but the last must be a "file" object, the last a
"summary" object whose counts are those of the file objects. Prints what is wrong and exits 1,
or exits 0. Exits 77 when the jsonschema module is missing, for the caller to skip.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("the Python module jsonschema is missing (Debian: python3-jsonschema)")
    sys.exit(77)


def main():
    schema_path, report_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    with open(report_path, "rb") as report_file:
        raw = report_file.read()
    if not raw.endswith(b"\n"):
        print("the report does not end with a line end")
        return 1
    objects = []
    for number, line in enumerate(raw.split(b"\n")[:-1], start=1):
        try:
            value = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            print(f"line {number}: no JSON: {error}")
            return 1
        errors = sorted(validator.iter_errors(value), key=str)
        if errors:
            print(f"line {number}: {errors[0].message}")
            return 1
        objects.append(value)
    if not objects or objects[-1]["type"] != "summary":
        print("the last object is no summary")
        return 1
    files = objects[:-1]
    if any(value["type"] != "file" for value in files):
        print("a summary before the last line")
        return 1
    summary = objects[-1]
    converted = [value for value in files if value["outcome"] == "converted"]
    counts = {
        "converted": len(converted),
        "repaired": sum(value["repaired"] for value in converted),
        "deciphered": sum(value["deciphered"] for value in converted),
        "damaged": sum(value["damaged"] for value in converted),
        "with_unknown_tokens": sum(value["unknown_tokens"] > 0 for value in converted),
        "passed_over": sum(value["outcome"] == "passed over" for value in files),
        "not_converted": sum(value["outcome"] == "not converted" for value in files),
    }
    for key, count in counts.items():
        if summary[key] != count:
            print(f"summary: {key} is {summary[key]}, the file objects give {count}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
