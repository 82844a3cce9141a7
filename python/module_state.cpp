#include "module_state.hpp"

#include "core/error.hpp"

namespace vorozo::python {

namespace {

[[noreturn]] void not_yet(const char* what) {
  throw Error(std::string(what) + " is not available in this build");
}

}  // namespace

void r2d_init(const std::string&) {
  not_yet("r2d_init");
}
std::int32_t r2d_nbblocks() {
  not_yet("r2d_nbblocks");
}
BlockHeader r2d_hblock(std::int32_t) {
  not_yet("r2d_hblock");
}
std::pair<std::int32_t, std::int32_t> r2d_getsizes(std::int32_t) {
  not_yet("r2d_getsizes");
}
void r2d_getresults(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float*, float*,
                    float*) {
  not_yet("r2d_getresults");
}
void read_array(const std::string&) {
  not_yet("read_array");
}
std::pair<std::int32_t, std::int32_t> get_nx_ny() {
  not_yet("get_nx_ny");
}
void get_array(std::int32_t, std::int32_t, float*) {
  not_yet("get_array");
}
void add_xy(double, double) {
  not_yet("add_xy");
}
void write_to_file(const std::string&) {
  not_yet("write_to_file");
}
std::int32_t get_nb_vertex() {
  not_yet("get_nb_vertex");
}
void get_xy(std::int32_t, double*, double*) {
  not_yet("get_xy");
}

}  // namespace vorozo::python
