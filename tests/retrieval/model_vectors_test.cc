/*
 * Tests ModelVectors, one model's embedding rows keyed by id, and its file form. similarities is
 * checked against cosines computed here in double precision, allowing 0.01 for quantisation. Zero
 * vectors on either side score zero. The file tests cover an exact encode/decode round trip,
 * refusal of cut or altered bytes, the path under .lorewood/vectors, and escaping and bounding
 * model names as file names.
 */
#include "retrieval/model_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "retrieval/vector_file.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

std::vector<float> random_vector(std::mt19937& random, std::size_t dimension) {
  std::normal_distribution<float> normal;
  std::vector<float> v(dimension);
  for (float& x : v) x = normal(random);
  return v;
}

// Reference cosine summed in double. It would divide by zero on a zero vector, so it is used only
// on random rows.
double cosine(const std::vector<float>& a, const std::vector<float>& b) {
  double dot = 0, na = 0, nb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    dot += double{a[k]} * b[k];
    na += double{a[k]} * a[k];
    nb += double{b[k]} * b[k];
  }
  return dot / std::sqrt(na * nb);
}

TEST(ModelVectors, SimilaritiesAreCosinesWithinQuantisation) {
  std::mt19937 random(5);
  ModelVectors vectors("m", 384);
  std::vector<std::vector<float>> rows;
  for (int k = 0; k < 50; ++k) {
    rows.push_back(random_vector(random, 384));
    vectors.set("n" + std::to_string(k), rows.back(), k);
  }
  // A row close to the query, so that large cosines are checked too.
  std::vector<float> query = random_vector(random, 384);
  // Row 7 becomes 3q + 0.1 per component. Scaling keeps the cosine, and the small shift keeps it
  // just under 1. Setting "n7" again replaces its row, as the size check of 50 shows.
  rows[7] = query;
  for (float& x : rows[7]) x = 3 * x + 0.1f;
  vectors.set("n7", rows[7], 7);
  std::vector<float> scores;
  vectors.similarities(query, scores);
  ASSERT_EQ(scores.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k)
    EXPECT_NEAR(scores[k], cosine(rows[k], query), 0.01) << k;
  EXPECT_GT(scores[7], 0.99);
}

TEST(ModelVectors, ZeroVectorsScoreZero) {
  ModelVectors vectors("m", 3);
  vectors.set("zero", std::vector<float>{0, 0, 0}, 1);
  vectors.set("one", std::vector<float>{0, 2, 0}, 1);
  std::vector<float> scores;
  vectors.similarities(std::vector<float>{0, 1, 0}, scores);
  // Scores come in the order rows were set.
  EXPECT_EQ(scores[0], 0.0f);
  EXPECT_NEAR(scores[1], 1.0f, 0.01);
  // A zero query scores zero even against a non-zero row.
  vectors.similarities(std::vector<float>{0, 0, 0}, scores);
  EXPECT_EQ(scores[1], 0.0f);
}

TEST(VectorFile, RoundTripsAndRefusesDamage) {
  std::mt19937 random(9);
  ModelVectors vectors("sentence-transformers/all-MiniLM", 16);
  for (int k = 0; k < 5; ++k)
    vectors.set("id " + std::to_string(k), random_vector(random, 16), 100 + k);
  const std::string bytes = encode_model_vectors(vectors);
  std::optional<ModelVectors> back = decode_model_vectors(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->model(), vectors.model());
  // Re-encoding the decoded vectors must give the same bytes.
  EXPECT_EQ(encode_model_vectors(*back), bytes);
  EXPECT_EQ(back->row_of("id 3"), vectors.row_of("id 3"));
  // Cuts at 0, 7, the middle and one byte short of the end must all fail, as must one flipped bit.
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(decode_model_vectors(std::string_view(bytes).substr(0, cut))) << cut;
  std::string flipped = bytes;
  flipped[bytes.size() / 2] ^= 1;
  EXPECT_FALSE(decode_model_vectors(flipped));
}

TEST(VectorFile, WritesUnderTheStateDirectoryAndReadsBack) {
  testing::TempRoot root;
  ModelVectors vectors("a/b c", 2);
  vectors.set("x", std::vector<float>{1, 0}, 1);
  ASSERT_TRUE(write_model_vectors(root.path(), vectors));
  // '/' becomes %2f and space %20 in the file name.
  EXPECT_TRUE(std::filesystem::exists(root.path() / ".lorewood" / "vectors" / "a%2fb%20c.vectors"));
  std::shared_ptr<const ModelVectors> read = read_model_vectors(root.path(), "a/b c");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->row_count(), 1u);
  EXPECT_FALSE(read_model_vectors(root.path(), "other"));
}

TEST(VectorFile, NamesAreSafeFileNames) {
  EXPECT_EQ(vector_file_name("all-MiniLM-L6_v2.1"), "all-MiniLM-L6_v2.1.vectors");
  // The leading dot becomes %2e and the slash %2f, while the second dot stays.
  EXPECT_EQ(vector_file_name("../x"), "%2e.%2fx.vectors");
  EXPECT_EQ(vector_file_name(""), ".vectors");
  // A 500-character name is bounded to 210 bytes, yet names differing past the cut still get
  // different files.
  const std::string long_name(500, 'm');
  const std::string name = vector_file_name(long_name);
  EXPECT_LE(name.size(), 210u);
  EXPECT_NE(name, vector_file_name(long_name + "n"));
}

}  // namespace
}  // namespace lorewood
