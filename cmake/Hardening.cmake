# Debian's default hardening flags (dpkg-buildflags with hardening=+all) for optimised builds:
# stack protector and clash protection, fortified libc calls, format checks, control-flow
# protection, a position-independent program, and a read-only GOT (relro plus bindnow).
# Sanitizer and fuzzer builds keep their own instrumentation and go without.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# QUILLON_FUZZ is declared later, but a -D value is already there.
if(QUILLON_SANITIZE OR QUILLON_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

set(release "$<NOT:$<CONFIG:Debug>>")
set(hardening_flags -fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "quillon_has${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
        list(APPEND hardening_flags ${flag})
    endif()
endforeach()
# Some compilers define it already; ours must win without a redefinition warning.
list(APPEND hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
# No build paths in the program (Debian's reproducible builds do the same).
list(APPEND hardening_flags "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
add_compile_options("$<${release}:${hardening_flags}>")
add_link_options("$<${release}:LINKER:-z,relro;LINKER:-z,now>")

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
