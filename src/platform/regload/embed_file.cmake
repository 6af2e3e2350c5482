# Writes OUTPUT, a C++ source defining FUNCTION() in namespace zubrel::platform::regload that returns the
# bytes of INPUT as a std::string_view. Run with cmake -P at build time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// The bytes of ${inputName}, embedded at build time (generated; edit ${inputName} instead).\n"
  "#include <string_view>\n\n"
  "namespace zubrel::platform::regload {\n"
  "namespace {\n"
  "const unsigned char kBytes[] = {\n${bytes}};\n"
  "}  // namespace\n\n"
  "std::string_view ${FUNCTION}() {\n"
  "    return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};\n"
  "}\n\n"
  "}  // namespace zubrel::platform::regload\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
