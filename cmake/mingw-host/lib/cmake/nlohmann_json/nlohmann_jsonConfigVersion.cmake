# The version of the headers the links lead to.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
