# Libraries from Debian's packages, found through pkg-config.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
