#include "velk/core/error.h"

#include <gtest/gtest.h>

#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/core/flags.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"

namespace velk::core::v6 {
namespace {

struct arquivo_ausente {
  std::string caminho;
  std::string message() const { return "Arquivo não encontrado: " + caminho; }
};
struct outro_erro {
  std::string message() const { return "outro"; }
};

TEST(Error, KeepsItsValueThroughCopyAndMove) {
  error e = make_error(arquivo_ausente{"/x"});
  error copy = e;
  error moved = std::move(e);
  EXPECT_EQ(copy.get_message(), "Arquivo não encontrado: /x");
  EXPECT_EQ(moved.get_message(), copy.get_message());
  ASSERT_NE(copy.get_if<arquivo_ausente>(), nullptr);
  EXPECT_EQ(copy.get_if<arquivo_ausente>()->caminho, "/x");
  EXPECT_EQ(copy.get_if<outro_erro>(), nullptr);
  EXPECT_TRUE(is_specific_error<arquivo_ausente>(moved));
  EXPECT_TRUE(error().is_empty());
}

// A lasting error shares its value with every copy and frees nothing, so
// that it can be handed out when the heap is exhausted.
TEST(Error, ALastingErrorSharesItsValueAndFreesNothing) {
  static const arquivo_ausente valor{"/sem-memoria"};
  error e = error::lasting(valor);
  {
    error copia = e;
    error movida = std::move(copia);
    EXPECT_EQ(movida.get_if<arquivo_ausente>(), &valor);
    EXPECT_TRUE(is_specific_error<arquivo_ausente>(movida));
  }
  EXPECT_EQ(e.get_if<arquivo_ausente>(), &valor);
  EXPECT_EQ(e.get_message(), "Arquivo não encontrado: /sem-memoria");
  EXPECT_EQ(e.get_if<outro_erro>(), nullptr);
}

TEST(Expected, HoldsAValueOrAnError) {
  expected<int> ok = 5;
  expected<int> bad = make_error(outro_erro{});
  EXPECT_TRUE(ok.has_value());
  EXPECT_EQ(ok.value(), 5);
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.get_error().get_message(), "outro");
  expected<void> v;
  expected<void> ve = error(outro_erro{});
  EXPECT_TRUE(v);
  EXPECT_FALSE(ve);
}

TEST(Flags, SetTestReset) {
  enum class situacao : unsigned { registrado = 1, enviado = 2, autorizado = 8 };
  flags<situacao> f(situacao::registrado);
  f.set(situacao::autorizado);
  EXPECT_TRUE(f.test(situacao::autorizado));
  EXPECT_FALSE(f.test(situacao::enviado));
  f.reset(situacao::registrado);
  EXPECT_EQ(f.get_value(), 8u);
}

TEST(ByteArray, RoundTripsText) {
  byte_array b = byte_array::from_string(std::string("a\0b", 3));
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.to_string(), std::string("a\0b", 3));
}

struct lanca {
  lanca() = default;
  lanca(const lanca&) { throw 1; }
  lanca& operator=(const lanca&) = default;
};

void visit_valueless() {
  variant<int, lanca> v = 1;
  try {
    lanca l;
    v = l;
  } catch (int) {
  }
  if (v.index() != 255) std::_Exit(2);
  visit([](auto&&) {}, v);
}

TEST(FatalPathsDeathTest, EmptyOptionalValueValuelessVisitAndWrongExpectedSide) {
  EXPECT_EXIT((void)optional<int>().value(), testing::ExitedWithCode(1),
              "BUG FOUND! Verifique se há valor no optional antes de chamar o método 'T &&value\\(\\)'");
  EXPECT_EXIT((void)expected<int>(make_error(outro_erro{})).value(), testing::ExitedWithCode(1), "BUG FOUND!");
  EXPECT_EXIT(visit_valueless(), testing::ExitedWithCode(1), "BUG FOUND! UNREACHABLE");
}

}  // namespace
}  // namespace velk::core::v6

namespace velk::core::v6 {
namespace {

TEST(Optional, ComparesWithOptionalsValuesAndNullopt) {
  struct caso {
    optional<int> a;
    optional<int> b;
    bool igual;
  };
  const caso casos[] = {{{}, {}, true}, {1, 1, true}, {1, 2, false}, {1, {}, false}, {{}, 1, false}};
  for (const auto& c : casos) {
    EXPECT_EQ(c.a == c.b, c.igual);
    EXPECT_EQ(c.a != c.b, !c.igual);
  }
  EXPECT_TRUE(optional<int>(3) == 3);
  EXPECT_FALSE(optional<int>() == 3);
  EXPECT_TRUE(optional<int>() == nullopt);
  struct com_optional {
    optional<std::string> x;
    bool operator==(const com_optional&) const = default;
  };
  EXPECT_EQ(com_optional{std::string("a")}, com_optional{std::string("a")});
}

}  // namespace
}  // namespace velk::core::v6

namespace velk::core::v6 {
namespace {

TEST(Optional, AssignsValuesOptionalsAndNullopt) {
  optional<int> a;
  a = 5;
  EXPECT_EQ(a.value(), 5);
  optional<int> b;
  b = a;
  EXPECT_EQ(b.value(), 5);
  b = nullopt;
  EXPECT_FALSE(b.has_value());
  b = std::optional<int>(7);
  EXPECT_EQ(b.value(), 7);
  optional<std::string> t;
  t = "texto";
  EXPECT_EQ(t.value(), "texto");
}

}  // namespace
}  // namespace velk::core::v6

namespace velk::core::v6 {
namespace {

expected<const int*> devolve_nomeado(bool ok) {
  static const int valor = 3;
  expected<const int*> r = ok ? expected<const int*>(&valor) : expected<const int*>(make_error(outro_erro{}));
  return r;
}

TEST(Expected, NamedValuesCopyAndReturn) {
  expected<const int*> a = devolve_nomeado(true);
  expected<const int*> b = a;
  EXPECT_EQ(*b.value(), 3);
  expected<const int*> c = devolve_nomeado(false);
  expected<const int*> d = c;
  EXPECT_EQ(d.get_error().get_message(), "outro");
}

}  // namespace
}  // namespace velk::core::v6
