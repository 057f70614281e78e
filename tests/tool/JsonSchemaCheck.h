/*
 * Validates a JSON value against a schema by walking both together and stops at the first
 * mismatch. The public check starts at the root schema with the path "$"; the private one tests
 * the value itself, and checkObject tests its members, calling check again for each member with a
 * declared schema. An empty string means a match at each level, so a problem found deep down is
 * passed up unchanged with its full path.
 */
#ifndef QUOR_TESTS_TOOL_JSONSCHEMACHECK_H
#define QUOR_TESTS_TOOL_JSONSCHEMACHECK_H

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace quor::tool::testing {

/// Checks documents against the subset of JSON Schema that docs/json.md
/// uses: type, const, enum, minimum, pattern, properties, required,
/// dependentRequired, additionalProperties (false), items, oneOf and local
/// $ref. A keyword outside the subset is itself an error, so that the
/// documented schema cannot say more than is checked.
class JsonSchemaCheck {
public:
  explicit JsonSchemaCheck(nlohmann::json schema) : root(std::move(schema)) {}

  /// The first mismatch as "PATH: what", or empty when `value` matches.
  std::string check(const nlohmann::json &value) const { return check(root, value, "$"); }

private:
  // The order matters for the message: the type is tested first, so a value of the wrong kind is
  // reported as such before the other keywords see it. The schema is const, where operator[] on a
  // missing key is undefined, hence the contains test before each lookup.
  std::string check(const nlohmann::json &schema, const nlohmann::json &value,
                    const std::string &path) const {
    static const std::set<std::string> known = {"$schema",
                                                "$defs",
                                                "$ref",
                                                "type",
                                                "const",
                                                "enum",
                                                "minimum",
                                                "pattern",
                                                "properties",
                                                "required",
                                                "dependentRequired",
                                                "additionalProperties",
                                                "items",
                                                "oneOf"};
    // A schema is tested for unknown keywords when the walk reaches it, so one under a member that
    // the value lacks is not looked at.
    for (const auto &[keyword, argument] : schema.items())
      if (!known.count(keyword))
        return path + ": the checker does not know the keyword " + keyword;
    // The referenced schema takes over entirely: other keywords beside $ref are not applied.
    // "#/$defs/op" loses its 8-character prefix and looks up "op"; the path stays, as the value is
    // the same.
    if (schema.contains("$ref")) {
      std::string ref = schema["$ref"];
      const std::string prefix = "#/$defs/";
      if (ref.rfind(prefix, 0) != 0 || !root["$defs"].contains(ref.substr(prefix.size())))
        return path + ": unknown reference " + ref;
      return check(root["$defs"][ref.substr(prefix.size())], value, path);
    }
    if (schema.contains("type") && !hasType(value, schema["type"]))
      return path + ": expected " + schema["type"].get<std::string>() + ", got " + value.dump();
    if (schema.contains("const") && value != schema["const"])
      return path + ": expected " + schema["const"].dump() + ", got " + value.dump();
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
      return path + ": " + value.dump() + " is not one of " + schema["enum"].dump();
    // The limit itself passes: with a minimum of 0, 0 matches and -1 does not. Values that are not
    // numbers are left to the type keyword.
    if (schema.contains("minimum") && value.is_number() && value < schema["minimum"])
      return path + ": " + value.dump() + " is below " + schema["minimum"].dump();
    // regex_search accepts a match anywhere in the string, so a pattern that must cover the whole
    // needs ^ and $.
    if (schema.contains("pattern") && value.is_string() &&
        !std::regex_search(value.get<std::string>(),
                           std::regex(schema["pattern"].get<std::string>())))
      return path + ": " + value.dump() + " does not match " + schema["pattern"].dump();
    if (schema.contains("oneOf")) {
      // Each option that matches adds 1, and exactly one must. The options' own messages are
      // dropped, so the report gives only the count.
      int matches = 0;
      for (const nlohmann::json &option : schema["oneOf"])
        matches += check(option, value, path).empty();
      if (matches != 1)
        return path + ": " + value.dump() + " matches " + std::to_string(matches) +
               " of the oneOf options";
    }
    if (value.is_object())
      if (std::string problem = checkObject(schema, value, path); !problem.empty())
        return problem;
    // Elements share one schema, and the index joins the path, as in "$.sections[3]".
    if (value.is_array() && schema.contains("items"))
      for (size_t i = 0; i < value.size(); ++i)
        if (std::string problem =
                check(schema["items"], value[i], path + "[" + std::to_string(i) + "]");
            !problem.empty())
          return problem;
    return "";
  }

  std::string checkObject(const nlohmann::json &schema, const nlohmann::json &value,
                          const std::string &path) const {
    if (schema.contains("required"))
      for (const nlohmann::json &name : schema["required"])
        if (!value.contains(name.get<std::string>()))
          return path + ": missing " + name.get<std::string>();
    // With {"a": ["b"]}, an object that has a must have b too; one without a is not held to
    // anything.
    if (schema.contains("dependentRequired"))
      for (const auto &[name, needed] : schema["dependentRequired"].items())
        if (value.contains(name))
          for (const nlohmann::json &other : needed)
            if (!value.contains(other.get<std::string>()))
              return path + ": " + name + " needs " + other.get<std::string>();
    for (const auto &[name, member] : value.items()) {
      // A declared member is checked against its schema. An undeclared one is an error just when
      // additionalProperties is false; without that keyword the default of true lets it pass.
      if (schema.contains("properties") && schema["properties"].contains(name)) {
        if (std::string problem = check(schema["properties"][name], member, path + "." + name);
            !problem.empty())
          return problem;
      } else if (schema.value("additionalProperties", true) == false) {
        return path + ": unexpected member " + name;
      }
    }
    return "";
  }

  static bool hasType(const nlohmann::json &value, const std::string &type) {
    if (type == "object")
      return value.is_object();
    if (type == "array")
      return value.is_array();
    if (type == "string")
      return value.is_string();
    if (type == "boolean")
      return value.is_boolean();
    if (type == "integer")
      return value.is_number_integer();
    // A type name not listed above matches no value, so check reports a mismatch. "integer" goes
    // by how the number is stored: 1 counts, 1.0 is a floating-point number and does not.
    return false;
  }

  // The whole schema, kept because a $ref at any depth is looked up in its $defs.
  nlohmann::json root;
};

} // namespace quor::tool::testing

#endif
