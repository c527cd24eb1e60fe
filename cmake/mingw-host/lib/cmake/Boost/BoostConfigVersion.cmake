# The version of the headers the links lead to.
file(GLOB trnetcfg_boost_version /usr/lib/*/cmake/Boost-*/BoostConfigVersion.cmake)
list(GET trnetcfg_boost_version 0 trnetcfg_boost_version)
include(${trnetcfg_boost_version})
