# lld links a test program in about a third of the processor time of the
# default linker; the links are a sixth of a cold build. Configure with
# -DVOROZO_LLD=OFF to link with the compiler's default linker.
find_program(VOROZO_LLD ld.lld)
if(VOROZO_LLD)
  add_link_options(-fuse-ld=lld)
endif()
