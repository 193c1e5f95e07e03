# Debian's default hardening, as dpkg-buildflags gives it, for the release
# packages (tools/make_packages.sh turns it on for the Linux build):
#
#   -D_FORTIFY_SOURCE=2              checked copies where the size is known
#   -fstack-protector-strong         a guard word in every frame with a buffer
#   -Wformat -Werror=format-security no format string that is not a literal
#   -Wl,-z,relro                     relocations read-only once loaded
#
# The flags are written out here rather than asked of dpkg-buildflags, so
# that every machine builds the same bytes. Bind-now (-Wl,-z,now), which
# Debian leaves out of its defaults too, stays out: it binds every symbol
# of the C library at start-up, about a fifth of a run's instructions; the
# .deb's lintian override says so. The Windows build is left as it is:
# mingw-w64's guards need its libssp. Included before the targets, so that
# every one of them takes the flags.
option(RAMPARO_HARDENED
  "Build with Debian's default hardening flags (release packages)" OFF)
if(RAMPARO_HARDENED AND NOT MSVC AND NOT WIN32)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    message(FATAL_ERROR "RAMPARO_HARDENED needs an optimised build: "
                        "_FORTIFY_SOURCE checks nothing without it")
  endif()
  # A compiler that fortifies by itself would warn of a second definition.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                      -fstack-protector-strong
                      -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro)
endif()
