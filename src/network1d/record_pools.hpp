// Records of several classes derived from one base, kept by one owner in
// the pools of the mesh storage (RecordPool): one pool per concrete class,
// made when the first record of that class is, so that a mesh whose cells
// and borders are of classes it does not know (the network's, a test's)
// still makes them in blocks, never one allocation per record. Addresses
// hold until release, which destroys every record.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "mesh/record_pool.hpp"

namespace vorozo {

template <class Base>
class RecordPools {
 public:
  RecordPools() = default;
  RecordPools(const RecordPools&) = delete;
  RecordPools& operator=(const RecordPools&) = delete;
  ~RecordPools() { release(); }

  // The records of class T, made there in blocks (RecordPool::create and
  // add); the pool is made with the first record of its class.
  template <class T>
  RecordPool<T>& pool() {
    static_assert(std::is_base_of_v<Base, T>, "a record of another family");
    static_assert(!std::is_abstract_v<T>, "records are of a concrete class");
    for (auto& p : pools_) {
      if (p->type() == typeid(T)) return static_cast<Typed<T>&>(*p).records;
    }
    auto made = std::make_unique<Typed<T>>();
    RecordPool<T>& records = made->records;
    pools_.push_back(std::move(made));
    return records;
  }
  // Destroys every record, the classes in the order their pools were made.
  void release() noexcept {
    for (auto& p : pools_) p->release();
    pools_.clear();
  }
  // Record p, made here, destroyed and built afresh as its own class at
  // the same address (what it owned is freed); false when no pool holds it.
  bool renew(Base* p) noexcept {
    for (auto& pool : pools_) {
      if (pool->renew(p)) return true;
    }
    return false;
  }
  // The records made, of every class.
  std::int32_t size() const noexcept {
    std::int32_t n = 0;
    for (const auto& p : pools_) n += p->size();
    return n;
  }

 private:
  struct Erased {
    virtual ~Erased() = default;
    virtual void release() noexcept = 0;
    virtual std::int32_t size() const noexcept = 0;
    virtual std::type_index type() const noexcept = 0;
    virtual bool renew(Base* p) noexcept = 0;
  };
  template <class T>
  struct Typed final : Erased {
    RecordPool<T> records;
    void release() noexcept override { records.release(); }
    std::int32_t size() const noexcept override { return records.size(); }
    std::type_index type() const noexcept override { return typeid(T); }
    bool renew(Base* p) noexcept override {
      // The records' default constructors only set fields.
      if (p == nullptr || typeid(*p) != typeid(T)) return false;
      T* record = static_cast<T*>(p);
      if (!records.holds(record)) return false;
      record->T::~T();
      ::new (static_cast<void*>(record)) T();
      return true;
    }
  };

  std::vector<std::unique_ptr<Erased>> pools_;
};

}  // namespace vorozo
