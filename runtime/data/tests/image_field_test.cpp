// What a picture component reads from its data field: a blob's bytes, a
// string field's file name, null, or no such field.
#include <gtest/gtest.h>

#include "runtime/model/image_components.h"
#include "runtime/data/tests/view_fixture.h"

using namespace zefa;
using namespace zefa::testing;

TEST(ImageField, BytesFileNamesNullsAndMissingFields) {
  const std::string bytes("BM\0\x01\xFFz", 6);
  auto v = MakeView("Pics", {{"Photo", dtBlob}, {"Path", dtString}}, {{bytes, "logo.png"}, {"\x01", "\x01"}});
  v->First();
  ASSERT_TRUE(ImageFieldProc);
  TImageFieldValue photo = ImageFieldProc(v.get(), "Photo");
  EXPECT_TRUE(photo.Found);
  EXPECT_FALSE(photo.Null);
  EXPECT_FALSE(photo.IsString);
  EXPECT_EQ(std::string(photo.Bytes.begin(), photo.Bytes.end()), bytes);
  TImageFieldValue path = ImageFieldProc(v.get(), "Pics.Path");
  EXPECT_TRUE(path.IsString);
  EXPECT_EQ(path.Text, "logo.png");
  EXPECT_FALSE(ImageFieldProc(v.get(), "Nope").Found);
  v->Next();
  EXPECT_TRUE(ImageFieldProc(v.get(), "Photo").Null);
  EXPECT_TRUE(ImageFieldProc(v.get(), "Path").Null);
}
