include(${CMAKE_CURRENT_LIST_DIR}/../../../host_headers.cmake)
trnetcfg_host_headers(Boost::headers boost)
