/*
 * Checks the 16.16 fixed-point helpers: conversion from double and int and back, multiply and
 * divide, matrix concatenation, inversion and transforms, and the short-float reading of a fixed
 * value. Results outside the range saturate to fixedPositiveInfinity or fixedNegativeInfinity, and
 * NaN becomes 0. An inverse that is singular or too large raises genErrBadMatrix, which is caught
 * through the DURING/HANDLER macros.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <limits>

#include "host/ASExcept.h"
#include "host/ASFixed.h"

TEST(Fixed, ConversionsSaturate) {
  struct Case {
    double in;
    ASFixed out;
  };
  // Worked values: 1.5 × 65536 = 98304 = 0x18000. Also 32767.99998 × 65536 ≈ 2147483646.7, which
  // lands on 0x7FFFFFFF. 40000 lies past the 16.16 range and saturates.
  const Case cases[] = {
      {0.0, 0},
      {1.0, fixedOne},
      {-1.5, -0x18000},
      {32767.99998, 0x7FFFFFFF},
      {40000.0, fixedPositiveInfinity},
      {-40000.0, fixedNegativeInfinity},
      {1e300, fixedPositiveInfinity},
      {-std::numeric_limits<double>::infinity(), fixedNegativeInfinity},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, ASFloatToFixed(c.in)) << c.in;
  EXPECT_EQ(fixedPositiveInfinity, ASInt32ToFixed(100000));
  EXPECT_EQ(fixedNegativeInfinity, ASInt32ToFixed(-100000));
  EXPECT_EQ(-5 * fixedOne, ASInt32ToFixed(-5));
  EXPECT_EQ(3, ASFixedRoundToInt32(0x28000));   // 2.5 rounds away from zero
  EXPECT_EQ(-3, ASFixedRoundToInt32(-0x28000));
  // 0x2C000 is 2.75, and truncation drops the fraction toward zero for both signs.
  EXPECT_EQ(2, ASFixedTruncToInt32(0x2C000));
  EXPECT_EQ(-2, ASFixedTruncToInt32(-0x2C000));
}

TEST(Fixed, MulDivSaturate) {
  EXPECT_EQ(6 * fixedOne, ASFixedMul(2 * fixedOne, 3 * fixedOne));
  // 30000 × 30000 = 900000000, far above 32767, so the product saturates with the sign of the
  // operands.
  EXPECT_EQ(fixedPositiveInfinity, ASFixedMul(30000 * fixedOne, 30000 * fixedOne));
  EXPECT_EQ(fixedNegativeInfinity, ASFixedMul(-30000 * fixedOne, 30000 * fixedOne));
  EXPECT_EQ(fixedHalf, ASFixedDiv(fixedOne, 2 * fixedOne));
  EXPECT_EQ(fixedPositiveInfinity, ASFixedDiv(fixedOne, 0));
  EXPECT_EQ(fixedNegativeInfinity, ASFixedDiv(-fixedOne, 0));
  EXPECT_EQ(0, ASFixedDiv(0, 0));
  // A raw divisor of 1 is 1/65536, so the quotient 20000 × 65536 overflows and saturates.
  EXPECT_EQ(fixedPositiveInfinity, ASFixedDiv(20000 * fixedOne, 1));
}

TEST(Fixed, MatrixConcatInvertTransform) {
  ASFixedMatrix scale{2 * fixedOne, 0, 0, 3 * fixedOne, 0, 0};
  ASFixedMatrix move{fixedOne, 0, 0, fixedOne, 10 * fixedOne, 20 * fixedOne};
  ASFixedMatrix both;
  ASFixedMatrixConcat(&both, &scale, &move);  // scale first, then move
  ASFixedPoint p{fixedOne, fixedOne}, q;
  ASFixedMatrixTransform(&q, &both, &p);
  // (1,1) is scaled to (2,3) and then moved by (10,20), giving (12,23); this pins the order in
  // which Concat applies its operands.
  EXPECT_EQ(12 * fixedOne, q.h);
  EXPECT_EQ(23 * fixedOne, q.v);

  ASFixedMatrix inv, id;
  ASFixedMatrixInvert(&inv, &both);
  ASFixedMatrixConcat(&id, &both, &inv);
  EXPECT_NEAR(1.0, ASFixedToFloat(id.a), 1e-4);
  EXPECT_NEAR(0.0, ASFixedToFloat(id.b), 1e-4);
  EXPECT_NEAR(1.0, ASFixedToFloat(id.d), 1e-4);
  EXPECT_NEAR(0.0, ASFixedToFloat(id.h), 1e-3);
  EXPECT_NEAR(0.0, ASFixedToFloat(id.v), 1e-3);

  ASFixedMatrix rot90{0, fixedOne, -fixedOne, 0, 0, 0};
  ASFixedRect r{0, 20 * fixedOne, 10 * fixedOne, 0}, out;
  // The expected box shows that rot90 maps (x, y) to (-y, x). The corners of [0,10]×[0,20] go to x
  // in [-20,0] and y in [0,10], and the result is their bounding box.
  ASFixedMatrixTransformRect(&out, &rot90, &r);
  EXPECT_EQ(-20 * fixedOne, out.left);
  EXPECT_EQ(0, out.right);
  EXPECT_EQ(0, out.bottom);
  EXPECT_EQ(10 * fixedOne, out.top);
}

TEST(Fixed, SingularOrUnrepresentableInverseRaises) {
  // The second matrix has determinant 1·4 − 2·2 = 0. The third has a = 1/65536, whose inverse of
  // 65536 exceeds the largest 16.16 value.
  const ASFixedMatrix bad[] = {
      {0, 0, 0, 0, 0, 0},
      {fixedOne, 2 * fixedOne, 2 * fixedOne, 4 * fixedOne, 0, 0},  // rows dependent
      {1, 0, 0, 1, 0, 0},                                        // inverse too large for 16.16
  };
  for (const ASFixedMatrix& m : bad) {
    ASFixedMatrix r;
    ASErrorCode code = 0;
    DURING
      ASFixedMatrixInvert(&r, &m);
    HANDLER
      code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(genErrBadMatrix, code);
  }
}

// A fixed value reads as the decimal a person typed for it, as a dialog
// shows it, within the fixed value's own rounding.
TEST(Fixed, ShortFloatIsTheTypedDecimal) {
  struct SCase {
    ASFixed fixed;
    double shown;
  };
  // 0.3 × 65536 = 19660.8, so 19659 lies a little under the fixed value nearest 0.3, yet it must
  // still read as 0.3.
  const SCase cases[] = {{ASFloatToFixed(0.3), 0.3},         {19659, 0.3},  // 0.2999725341796875
                         {ASFloatToFixed(10), 10},           {ASFloatToFixed(2.5), 2.5},
                         {ASFloatToFixed(28.3465), 28.3465}, {ASFloatToFixed(-1.25), -1.25},
                         {ASFloatToFixed(841.89), 841.89}};
  for (const SCase& c : cases) {
    EXPECT_DOUBLE_EQ(c.shown, ASFixedToShortFloat(c.fixed)) << c.fixed;
    // Converting the shown decimal back must land within 4 raw units (4/65536) of the original
    // value.
    EXPECT_LE(std::abs(ASFloatToFixed(ASFixedToShortFloat(c.fixed)) - c.fixed), 4) << c.fixed;
  }
  EXPECT_NE(0.3, ASFixedToFloat(19659));
}
