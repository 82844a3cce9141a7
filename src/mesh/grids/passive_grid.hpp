// What the finite-difference grids answer to the life cycle of a mesh: their
// users drive them directly, so setting up (unless a grid reads its own),
// running and stepping do nothing, exchange lists are never registered
// (list 0 with 0 values per point, the caller's value kept) and no value
// moves.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mesh/exchange_lists.hpp"
#include "mesh/mesh_gen.hpp"

namespace vorozo {

template <class Base, std::int8_t Dimension>
class PassiveGrid : public Base {
 public:
  std::array<double, 2> scheme_values{};

  void init_simul() override {}
  // model_dimension, and both scheme values 0.
  void impose_model_parameters() override {
    this->model_dimension = Dimension;
    scheme_values = {0.0, 0.0};
  }
  void run_simul() override {}
  void reset_simul() override {}
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* = nullptr, std::int32_t* = nullptr) override {}
  void add_exchange_list(std::int32_t, std::int32_t, const EXCHANGE_LIST_OF_VERTEX&,
                         ExchangeHandle& handle) override {
    handle.list_number = 0;
    handle.values_per_point = 0;
  }
  void get_exchange_values(std::span<double>, std::int32_t, std::int32_t, std::int32_t) override {}
  void put_exchange_values(std::span<const double>, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
};

}  // namespace vorozo
