#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "mundo.h"
#include "servidor_tovra.h"

namespace tovra::test::cancelamento {

// A whole-system test against the test world: each case starts the real
// program afresh (the double's rules cleared, the program's files written)
// and ends it in order, reporting any answer of the double outside its
// schema.
class servidor_no_mundo : public testing::Test {
 protected:
  explicit servidor_no_mundo(unsigned threads = 4) { opcoes_.threads = threads; }
  explicit servidor_no_mundo(sistema::opcoes_servidor opcoes) : opcoes_(std::move(opcoes)) {}

  void SetUp() override {
    m.sefaz().limpar_regras();
    gravar_arquivos();
    servidor_ = std::make_unique<sistema::servidor_tovra>(opcoes_);
    ASSERT_TRUE(servidor_->iniciado()) << servidor_->err();
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
    if (servidor_ != nullptr) {
      const auto r = servidor_->parar();
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  }

  std::uint16_t porta() const { return servidor_->porta_grpc(); }
  // The program's start-up files, written before each case's server starts.
  virtual void gravar_arquivos() { m.gravar_arquivos_programa(); }

  mundo& m = mundo::obter();
  std::unique_ptr<sistema::servidor_tovra> servidor_;

 private:
  sistema::opcoes_servidor opcoes_;
};

}  // namespace tovra::test::cancelamento
