# The Debian package quorvane_<version>_amd64.deb (scripts/package.sh):
# everything `cmake --install` puts in place, under /usr, its dependencies
# read from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <maintainers@users.noreply.c-seed-d88460f0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decimal big-integer library and its test bench window")
set(CPACK_PACKAGE_DESCRIPTION
  "The library holds integers of any length in base 10^9 limbs and offers
text conversion, arithmetic, powers, factorial, binomial coefficient, gcd,
roots, bitwise operations and approximations, with a C++ value type,
CMake package files and pkg-config. The program quorvane is its test bench:
one window to compute with long integers and time the operations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package ships libquorvane-bigint.so.N: a shlibs file for packages that
# link it, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
include(CPack)
