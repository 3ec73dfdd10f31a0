#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kanten/processo/mundo.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::kanten {

using velk::erp::v10::erfb::modelo;

inline std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

class base_cancelamento : public testing::Test {
 protected:
  void SetUp() override {
    m.servicos().sefaz().limpar_regras();
    m.servicos().executar("DELETE FROM standby");
    prazo(0);
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
    for (const auto& f : m.servicos().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }
  static void prazo(std::int64_t minutos) {
    cancelamento::gravar_prazo(minutos);
    cancelamento::carregar_arquivo_prazo();
  }
  mundo& m = mundo::obter();
  velk::core::v6::result::stack log_stack;
};

}  // namespace tovra::test::kanten
