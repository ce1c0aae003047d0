# Link settings that make the programs start faster: a program pays at every start for each
# library it loads and each relocation the loader resolves.
include(CheckLinkerFlag)

# -O1: the linker's smaller symbol hash tables; --as-needed: a library or program records no
# dependency it takes no symbol from, so nothing is loaded for nothing.
add_link_options(LINKER:-O1 LINKER:--as-needed)

# Relative relocations packed (DT_RELR): the loader walks a few words instead of one entry a
# pointer, and the tables take less memory. Only where the linker and the C library have it.
check_linker_flag(CXX LINKER:-z,pack-relative-relocs ZY_LINKER_RELR)
if(ZY_LINKER_RELR)
  add_link_options(LINKER:-z,pack-relative-relocs)
endif()

# A library's calls of its own exported functions, and the virtual functions in its vtables,
# bind inside the library: the loader looks up no symbol for them at start, and no call goes
# through the PLT. Only functions: a program may still hold a copy of a library's data.
check_linker_flag(CXX LINKER:-Bsymbolic-functions ZY_LINKER_SYMBOLIC_FUNCTIONS)
if(ZY_LINKER_SYMBOLIC_FUNCTIONS)
  add_link_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>:LINKER:-Bsymbolic-functions>")
endif()
