# SPDX-License-Identifier: Apache-2.0
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). Every Debian package has its
# own synopsis, the first line of CPACK_DEBIAN_<COMPONENT>_DESCRIPTION; CPack would put the
# project's summary before it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
endif()
