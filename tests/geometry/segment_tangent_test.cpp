/*
 * Runs tangent_segment over a table of vertex pairs. For each row it copies both vertices, links
 * them as two nodes, and checks the returned direction and the length that the call leaves in the
 * first node.
 */
#include <gtest/gtest.h>

#include <memory>

#include "geometry/vector.hpp"

namespace vorozo {
namespace {

struct TangentCase {
  const char* what;
  VERTEX a;
  VERTEX b;
  XYZ tangent;
  double length;  // stored on the node afterwards
};

TEST(SegmentTangent, UnitDirectionInTheStartVertexDimension) {
  const TangentCase cases[] = {
      {"planar", VERTEX(1, 1), VERTEX(4, 5), {0.6, 0.8, 0.0}, 5.0},
      {"planar start ignores the end's z", VERTEX(0, 0), VERTEX(0, -2, 7), {0, -1, 0}, 2.0},
      {"3-D", VERTEX(0, 0, 0), VERTEX(2, 3, 6), {2 / 7.0, 3 / 7.0, 6 / 7.0}, 7.0},
      {"1-D start gives none", VERTEX(0.0), VERTEX(3, 4), {0, 0, 0}, 3.0},
      {"null segment", VERTEX(2, 2), VERTEX(2, 2), {0, 0, 0}, 0.0},
      {"null 3-D segment", VERTEX(1, 2, 3), VERTEX(1, 2, 3), {0, 0, 0}, 0.0},
  };
  for (const TangentCase& c : cases) {
    SEGMENT_PTR s(std::make_shared<VERTEX>(c.a));
    SEGMENT_PTR e(std::make_shared<VERTEX>(c.b));
    s.next = &e;
    // No length can be -1, so the check below passes only if the call stores one, also for the
    // null segments whose length is 0.
    s.length = -1.0;
    const XYZ t = s.tangent_segment();
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(t[k], c.tangent[k], 1e-15) << c.what << " [" << k << "]";
    EXPECT_DOUBLE_EQ(s.length, c.length) << c.what;
  }
}

}  // namespace
}  // namespace vorozo
