#include "velk/erp/erfb/nfe/status_resposta.h"

#include <array>

namespace velk::erp::v10::erfb::nfe {

namespace {

struct faixa {
  std::uint16_t de;
  std::uint16_t ate;
  int grupo;
  bool situacao_documento;
};

// The first range that holds the code decides; codes outside every range
// are not catalogued.
constexpr std::array<faixa, 19> tabela{{
    {100, 100, grupo_status_sucesso, true},          // Autorizado o uso da NF-e
    {101, 101, grupo_status_sucesso, true},          // Cancelamento homologado
    {102, 102, grupo_status_sucesso, false},         // Inutilização de número homologado
    {103, 104, grupo_status_sucesso, false},         // Lote recebido / processado
    {105, 106, grupo_status_nao_catalogado, false},  // Lote em processamento / não localizado
    {107, 107, grupo_status_sucesso, false},         // Serviço em operação
    {108, 109, grupo_status_servico_paralisado, false},
    {110, 110, grupo_status_rejeitado, true},  // Uso denegado
    {111, 112, grupo_status_sucesso, false},   // Consulta cadastro com ocorrências
    {124, 124, grupo_status_sucesso, false},   // EPEC autorizado
    {128, 128, grupo_status_sucesso, false},   // Lote de evento processado
    {135, 136, grupo_status_sucesso, false},   // Evento registrado (e vinculado ou não)
    {137, 138, grupo_status_sucesso, false},   // Nenhum documento / documento localizado
    {150, 151, grupo_status_sucesso, true},    // Autorizado / cancelamento homologado fora de prazo
    {155, 155, grupo_status_sucesso, true},    // Cancelamento homologado fora de prazo
    {201, 300, grupo_status_rejeitado, false},
    {301, 303, grupo_status_rejeitado, false},  // Uso denegado: irregularidade do emitente/destinatário
    {304, 998, grupo_status_rejeitado, false},
    {999, 999, grupo_status_nao_catalogado, false},  // Erro não catalogado
}};

const faixa* procurar(std::uint32_t codigo) {
  for (const auto& f : tabela)
    if (codigo >= f.de && codigo <= f.ate) return &f;
  return nullptr;
}

}  // namespace

int obter_grupo_status_resposta(std::uint32_t codigo_status) {
  const faixa* f = procurar(codigo_status);
  return f ? f->grupo : grupo_status_nao_catalogado;
}

bool is_situacao_documento(std::uint32_t codigo_status) {
  const faixa* f = procurar(codigo_status);
  return f != nullptr && f->situacao_documento;
}

}  // namespace velk::erp::v10::erfb::nfe
