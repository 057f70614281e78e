#ifndef QUOR_READER_BYTES_FIELDNAME_H
#define QUOR_READER_BYTES_FIELDNAME_H

#include <concepts>
#include <string>
#include <string_view>

namespace quor::bytes {

/// The name of a field ("the name of operation 3"), built only when a
/// message or a field log asks for it, so that reading a field costs no
/// formatting: either a fixed text or a function that makes the text. It
/// refers to what it was made from and is valid only during the call it is
/// passed to.
class FieldName {
public:
  FieldName(const char *text) : fixed(text) {}
  FieldName(std::string_view text) : fixed(text) {}
  FieldName(const std::string &text) : fixed(text) {}
  template <typename Build>
  requires std::invocable<const Build &> &&
      (!std::convertible_to<Build, std::string_view>)FieldName(const Build &build)
      : builder(&build), make([](const void *builder) -> std::string {
          return (*static_cast<const Build *>(builder))();
        }) {}

  std::string str() const { return make ? make(builder) : std::string(fixed); }

private:
  std::string_view fixed;
  const void *builder = nullptr;
  std::string (*make)(const void *) = nullptr;
};

} // namespace quor::bytes

#endif
