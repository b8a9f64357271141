# Read by cpack. The package ships stripped, optimised binaries only.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_MARROWICK_BUILD_TYPE STREQUAL "Release")
  message(WARNING "Packaging a '${CPACK_MARROWICK_BUILD_TYPE}' build: "
                  "configure with -DCMAKE_BUILD_TYPE=Release for the .deb")
endif()
