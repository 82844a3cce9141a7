/*
 * Builds, copies, shares and empties zone sets, their zones and the two polyline lists of a zone.
 * The lists hold shared references, so one polyline or zone can sit in several holders, while the
 * back pointers to the holder are raw and are cleared when they designate a holder that goes away.
 * Positions count from 1, and the loops step over empty entries. Copying a zone resets the target
 * through allocate_like_zone and then makes new polylines, whereas assignment passes the existing
 * objects on. The methods that return a reference hand out an object kept alive by its list.
 */
#include "geometry/zone.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace {

// Clears a back pointer only when it equals zone: a polyline shared between zones may designate
// another one, and that link has to survive.
void unset_parent_zones(DYNAMIC_LIST_OF_VECTOR& list, const ZONE* zone) {
  for (auto& vector : list) {
    if (vector && vector->parent_zone == zone) vector->parent_zone = nullptr;
  }
}

void unset_parent_zones(DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& list, const ZONE* zone) {
  for (auto& item : list) {
    if (item && item->vector && item->vector->parent_zone == zone) {
      item->vector->parent_zone = nullptr;
    }
  }
}

// The polyline a segment becomes in copy_zone: the bare image of a vector,
// tied to the zone.
std::shared_ptr<VECTOR> segment_vector(ZONE& zone) {
  auto piece = std::make_shared<VECTOR>(VECTOR::declared_values);
  piece->parent_zone = &zone;
  return piece;
}

// Reads segment.next without a test, so the node must have a successor; copy_zone relies on
// nb_segments for that.
void add_segment_vertices(VECTOR& piece, const SEGMENT_PTR& segment) {
  piece.add_vertex_xyz_vector(segment.vertex->x, segment.vertex->y);
  piece.add_vertex_xyz_vector(segment.next->vertex->x, segment.next->vertex->y);
}

}  // namespace

// ---- ZONE -------------------------------------------------------------------

ZONE::~ZONE() {
  unset_parent_zones(vectors, this);
  unset_parent_zones(vectors_with_values, this);
}

void ZONE::allocate_like_zone(const ZONE& other) {
  // A list is reset when the other zone's matching list has entries and otherwise keeps its
  // content, so copy_zone appends to whatever is left there.
  if (other.vectors.count() > 0) {
    unset_parent_zones(vectors, this);
    vectors.reset_list_of_vector();
  }
  if (other.vectors_with_values.count() > 0) {
    vectors_with_values.reset_list_of_vector_with_values();
  }
  index = other.index;
  name = other.name;
  used = other.used;
}

void ZONE::swap_vectors_zone(std::int32_t i, std::int32_t j, std::optional<bool> with_values) {
  // Without an explicit choice the plain list wins as soon as it has one entry: a zone with 2
  // plain polylines and 5 with values swaps among the 2.
  const bool values = with_values ? *with_values : vectors.count() <= 0;
  if (values) {
    auto& a = vectors_with_values(i);
    auto& b = vectors_with_values(j);
    // The shared references change places, not the polylines themselves, so pointers to either
    // polyline stay valid; only the stored indexes have to follow.
    std::swap(a, b);
    if (a && a->vector) a->vector->index = i;
    if (b && b->vector) b->vector->index = j;
  } else {
    auto& a = vectors(i);
    auto& b = vectors(j);
    std::swap(a, b);
    if (a) a->index = i;
    if (b) b->index = j;
  }
}

void ZONE::create_vectors_zone() {
  if (vectors.has_storage()) {
    throw Error("create_vectors_zone: the zone \"" + name +
                "\" already holds a list of plain polylines");
  }
  vectors.reset_list_of_vector();
  vectors.set_step(vectors_with_values.count());
  for (auto& item : vectors_with_values) {
    // An item that is empty becomes an empty entry instead of being skipped, so position k means
    // the same polyline in both lists.
    vectors.add_to_list_of_vector(item ? item->vector : nullptr);
  }
}

void ZONE::copy_zone(const ZONE& source) {
  // A self-copy has to stop here, because allocate_like_zone would reset the lists before the
  // loops below could read them.
  if (&source == this) {
    throw ArgumentError("copy_zone: a zone cannot be copied into itself");
  }
  allocate_like_zone(source);
  for (const auto& polyline : source.vectors) {
    if (!polyline || !polyline->used) continue;
    const SEGMENT_PTR* segment = polyline->first();
    // An open polyline of 4 vertices gives 3 pieces; a closed one gives 4, the last running from
    // vertex 4 back to vertex 1.
    for (std::int32_t s = 0; s < polyline->nb_segments() && segment != nullptr; ++s) {
      auto piece = segment_vector(*this);
      piece->copy_properties_vector(*polyline);
      add_segment_vertices(*piece, *segment);
      vectors.add_to_list_of_vector(std::move(piece));
      segment = segment->next;
    }
  }
  for (const auto& item : source.vectors_with_values) {
    if (!item || !item->vector || !item->vector->used) continue;
    const VECTOR& polyline = *item->vector;
    const SEGMENT_PTR* segment = polyline.first();
    for (std::int32_t s = 0; s < polyline.nb_segments() && segment != nullptr; ++s) {
      auto piece = std::make_shared<VECTOR_WITH_VALUES>();
      piece->vector = segment_vector(*this);
      piece->copy_vector_with_values(*item);
      add_segment_vertices(*piece->vector, *segment);
      vectors_with_values.add_to_list_of_vector_with_values(std::move(piece));
      segment = segment->next;
    }
  }
}

void ZONE::assign_zone(const ZONE& source) {
  if (&source == this) return;
  // Copies first: the source may share this zone's polylines.
  const std::vector<std::shared_ptr<VECTOR>> plain(source.vectors.begin(), source.vectors.end());
  const std::vector<std::shared_ptr<VECTOR_WITH_VALUES>> with_values(
      source.vectors_with_values.begin(), source.vectors_with_values.end());
  parent = nullptr;
  if (vectors.count() > 0) {
    unset_parent_zones(vectors, this);
    vectors.reset_list_of_vector();
  }
  if (vectors_with_values.count() > 0) {
    unset_parent_zones(vectors_with_values, this);
    vectors_with_values.release();
    vectors_with_values.set_step(reference_list_step);
  }
  for (const auto& vector : plain) vectors.add_to_list_of_vector(vector);
  for (const auto& item : with_values) vectors_with_values.add_to_list_of_vector_with_values(item);
  name = source.name;
  parent = source.parent;
  index = source.index;
  used = source.used;
}

void ZONE::deallocate_zone() {
  // The back pointers go first: a polyline held elsewhere outlives these lists, and after the
  // release it could no longer be reached from here to unset them.
  unset_parent_zones(vectors, this);
  unset_parent_zones(vectors_with_values, this);
  vectors.release();
  vectors_with_values.release();
}

VECTOR& ZONE::add_new_vector_zone(std::string_view vector_name) {
  auto vector = std::make_shared<VECTOR>();
  vector->init_vector();
  vector->name = std::string(vector_name);
  vector->parent_zone = this;
  // The reference is taken before the move empties the local pointer; it stays valid for as long
  // as the list or another holder keeps the polyline.
  VECTOR& made = *vector;
  vectors.add_to_list_of_vector(std::move(vector));
  made.index = vectors.count();
  return made;
}

// ---- ZONES ------------------------------------------------------------------

ZONES::~ZONES() {
  for (auto& zone : zones) {
    if (zone && zone->parent == this) zone->parent = nullptr;
  }
}

void ZONES::translate_zones(double tx, double ty, double tz) {
  // Old minus new keeps local plus translation constant. Going from 100 to 150 gives dx = -50, so
  // a vertex at local x 20 moves to -30 and its world x remains 120. The differences must be taken
  // before the stored translation is overwritten.
  const double dx = translation_x - tx;
  const double dy = translation_y - ty;
  const double dz = translation_z - tz;
  translation_x = tx;
  translation_y = ty;
  translation_z = tz;
  for (auto& zone : zones) {
    if (!zone) continue;
    for (auto& vector : zone->vectors) {
      if (vector) vector->translate_vector(dx, dy, dz);
    }
  }
}

void ZONES::assign_zones(const ZONES& source) {
  if (&source == this) return;
  const std::vector<std::shared_ptr<ZONE>> shared(source.zones.begin(), source.zones.end());
  // The grid was built over the segments of the zones being replaced, so it cannot serve the new
  // ones.
  sort_grid.reset();
  if (zones.count() > 0) {
    for (auto& zone : zones) {
      if (zone && zone->parent == this) zone->parent = nullptr;
    }
    zones.release();
    zones.set_step(reference_list_step);
  }
  for (const auto& zone : shared) zones.add_to_list_of_zone(zone);
  translation_x = source.translation_x;
  translation_y = source.translation_y;
  is_3d = source.is_3d;
}

std::int32_t ZONES::number_vectors_zones() {
  std::int32_t position = 0;
  for (auto& zone : zones) {
    // Counted before the test, so an empty entry still takes up a number: with entry 2 empty, the
    // zones around it get 1 and 3.
    ++position;
    if (!zone) continue;
    zone->index = position;
    zone->vectors.number_list_of_vector();
  }
  return zones.count();
}

void ZONES::number_segments_zones() {
  for (auto& zone : zones) {
    if (!zone) continue;
    for (auto& vector : zone->vectors) {
      if (vector) vector->number_segments_vector();
    }
  }
}

bool ZONES::has_values_zones() const {
  if (zones.count() <= 0) return false;
  std::int64_t plain = 0;
  std::int64_t with_values = 0;
  for (const auto& zone : zones) {
    if (!zone) continue;
    plain += zone->vectors.count();
    with_values += zone->vectors_with_values.count();
  }
  // A set of one kind answers without touching the console. In a mixed set, 3 plain and 5 with
  // values answer true after the pause, while 4 and 4 answer false.
  if (plain <= 0) return with_values > 0;
  if (with_values <= 0) return false;
  console().write_line(mixed_zones_message);
  console().ask("");
  return with_values > plain;
}

void ZONES::deallocate_zones() {
  for (auto& zone : zones) {
    if (!zone) continue;
    // Empties the zone object itself before letting go of it, so another set that shares the zone
    // finds it without polylines as well.
    zone->deallocate_zone();
    if (zone->parent == this) zone->parent = nullptr;
    zone.reset();
  }
  zones.release();
}

ZONE& ZONES::add_new_zone_zones(std::string_view zone_name) {
  auto zone = std::make_shared<ZONE>();
  zone->name = std::string(zone_name);
  zone->parent = this;
  ZONE& made = *zone;
  zones.add_to_list_of_zone(std::move(zone));
  made.index = zones.count();
  return made;
}

VECTOR& ZONES::first_vector_zones() {
  // An empty list gets a new zone appended, whereas an empty first entry is filled in place so
  // that the later zones keep their positions. Either way the new zone has no polylines, and the
  // code below then adds the first one.
  if (zones.count() <= 0 || !zones(1)) {
    if (zones.count() <= 0) {
      add_new_zone_zones();
    } else {
      auto zone = std::make_shared<ZONE>();
      zone->parent = this;
      zone->index = 1;
      zones(1) = std::move(zone);
    }
  }
  ZONE& zone = *zones(1);
  if (zone.vectors.count() <= 0) return zone.add_new_vector_zone();
  if (!zone.vectors(1)) {
    auto vector = std::make_shared<VECTOR>();
    vector->parent_zone = &zone;
    vector->index = 1;
    zone.vectors(1) = std::move(vector);
  }
  return *zone.vectors(1);
}

}  // namespace vorozo
