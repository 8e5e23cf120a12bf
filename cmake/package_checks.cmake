# Read by cpack before it builds a package: a package needs a maintainer
# with a mail address that reaches someone.
if(CPACK_GENERATOR STREQUAL "DEB"
   AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR
    "kfl14: the package's maintainer \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\" is not \"Name <address>\": "
    "set it with cmake -DKFL14_MAINTAINER=\"Your Name <you@example.org>\" on the build folder, "
    "or export DEBFULLNAME and DEBEMAIL before making the build folder")
endif()
