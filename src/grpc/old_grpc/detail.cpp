#include "grpc/old_grpc/detail.h"

#include <algorithm>
#include <limits>

#include "app/log/categorias.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/empresa_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/chamada_result_category.h"
#include "app/status/geral_result_category.h"
#include "servico/relato.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"

namespace TOVRA::App::OldGrpc::detail {

namespace {

namespace data = TOVRA::Grpc::Data;
using velk::log::v6::flush;

template <class T>
T limitar(std::uint32_t valor) {
  return static_cast<T>(std::min<std::uint32_t>(valor, std::numeric_limits<T>::max()));
}

// Which member of the reply's oneof a row sets.
enum class grupo { geral, autorizacao, inutilizacao };

struct linha {
  const velk::core::v6::result::category* categoria;
  int codigo;
  grupo membro;
  int valor;
};

const std::vector<linha>& tabela() {
  namespace sv = tovra::app::servico::status;
  namespace st = tovra::app::status;
  namespace nfe = velk::erp::v10::erfb::nfe;
  static const std::vector<linha> linhas = [] {
    const auto* geral = &sv::geral_result_category::instance();
    const auto* inut = &sv::inutilizacao_result_category::instance();
    const auto* aut = &sv::autorizacao_result_category::instance();
    const auto* app = &st::geral_result_category::instance();
    const auto* empresa = &sv::empresa_result_category::instance();
    const auto* cert = &st::authenticator_result_category::instance();
    const auto* servico = &nfe::servico_result_category::instance();
    const auto* qrcode = &nfe::processo_gerar_qrcode_result_category::instance();
    const auto* chamada = &st::chamada_result_category::instance();
    return std::vector<linha>{
        {geral, 1, grupo::geral, data::EMPRESA_NAO_CADASTRADA},
        {geral, 3, grupo::geral, data::DOCUMENTO_JA_EXISTE},
        {geral, 4, grupo::geral, data::STANDBY_HABILITADO},
        {geral, 6, grupo::geral, data::DOCUMENTO_NAO_EXISTE},
        {geral, 7, grupo::geral, data::SITUACAO_NAO_PERMITIDA},
        {geral, 8, grupo::geral, data::ARGUMENTO_INVALIDO},
        {geral, 9, grupo::geral, data::FUSO_HORARIO_INVALIDO},
        {geral, 10, grupo::geral, data::ERRO_NA_RECEITA},
        {geral, 11, grupo::geral, data::UF_INVALIDA},
        {geral, 12, grupo::geral, data::FALHA_AO_CONVERTER_VALOR},
        // A value longer than its column: the message names the field.
        {empresa, 2, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 3, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 4, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 5, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 6, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 7, grupo::geral, data::ARGUMENTO_INVALIDO},
        {empresa, 8, grupo::geral, data::ARGUMENTO_INVALIDO},
        {inut, 1, grupo::inutilizacao, data::ANO_INVALIDO},
        {inut, 2, grupo::inutilizacao, data::NUMERACAO_JA_INUTILIZADA},
        {aut, 1, grupo::autorizacao, data::XML_INVALIDO},
        {aut, 2, grupo::autorizacao, IdTokenNaoInformado},
        {aut, 3, grupo::autorizacao, CscNaoInformado},
        {aut, 4, grupo::autorizacao, data::RESPOSTA_COM_CHAVE_DIFERENTE},
        {aut, 6, grupo::autorizacao, data::FALHA_AO_ASSINAR_XML},
        {aut, 7, grupo::autorizacao, data::FALHA_AO_GERAR_QRCODE},
        {aut, 10, grupo::autorizacao, data::VERSAO_NAO_PERMITIDA},
        {aut, 11, grupo::autorizacao, data::FALHA_AO_LER_XML},
        {aut, 12, grupo::autorizacao, data::QRCODE_INDISPONIVEL_PARA_VERSAO},
        {aut, 18, grupo::autorizacao, data::FALHA_AO_LER_XML},
        {app, 1, grupo::geral, data::ERRO_INTERNO},
        // No memory to read or write an XML: the message says to try again.
        {app, 3, grupo::geral, data::DESCONHECIDO},
        {cert, 1, grupo::geral, data::CERTIFICADO_NAO_ENCONTRADO},
        {cert, 2, grupo::geral, data::CERTIFICADO_VENCIDO},
        {cert, 3, grupo::geral, data::CERTIFICADO_INVALIDO},
        {cert, 4, grupo::geral, data::CERTIFICADO_SENHA_INVALIDA},
        {servico, 3, grupo::geral, data::TIMEOUT_RESPOSTA_RECEITA},
        {qrcode, 2, grupo::autorizacao, data::CSC_INVALIDO},
        {qrcode, 3, grupo::autorizacao, data::IDTOKEN_INVALIDO},
        {servico, 5, grupo::geral, data::WEB_SERVER_NAO_IMPLEMENTA_SERVICO},
        {servico, 2, grupo::geral, data::FALHA_PROCESSAR_RESPOSTA},
        // Refused before any work or any exchange: the API has no code of
        // its own for them; the message says which.
        {chamada, 1, grupo::geral, data::DESCONHECIDO},
        {chamada, 2, grupo::geral, data::DESCONHECIDO},
        {chamada, 3, grupo::geral, data::DESCONHECIDO},
        {chamada, 4, grupo::geral, data::DESCONHECIDO},
        {chamada, 5, grupo::geral, data::DESCONHECIDO},
        {chamada, 6, grupo::geral, data::DESCONHECIDO},
        // A connection that failed before anything was sent: the message
        // says so, naming the web service, as a full endpoint's refusal does.
        {servico, 6, grupo::geral, data::DESCONHECIDO},
    };
  }();
  return linhas;
}

}  // namespace

const std::string codigo_erro_interno = "codigo_erro_interno";

std::unique_ptr<Erro> ErroGeral(TOVRA::Grpc::Data::CodigoErroGeral codigo, std::string mensagem) {
  auto erro = std::make_unique<Erro>();
  erro->set_codigo_geral(codigo);
  erro->set_mensagem(std::move(mensagem));
  return erro;
}

velk::core::v6::optional<velk::erp::v10::cnpj> LerCnpj(std::uint64_t numero, const velk::log::v6::category& categoria,
                                                       const std::string* chave) {
  auto cnpj = velk::erp::v10::cnpj::from_number(numero);
  if (cnpj.has_value()) return cnpj.value();
  auto linha_log = velk::log::v6::error(categoria, cnpj.get_error().get_message());
  if (chave != nullptr) linha_log.add_argument("chave", *chave);
  linha_log.add_argument("CNPJ", std::to_string(numero)) << flush;
  return {};
}

std::unique_ptr<data::Date> ConverterData(const QDate& valor) {
  if (!valor.isValid() || valor.day() <= 0 || valor.month() <= 0 || valor.year() <= 0) return nullptr;
  auto data = std::make_unique<data::Date>();
  data->set_day(static_cast<std::uint32_t>(valor.day()));
  data->set_month(static_cast<std::uint32_t>(valor.month()));
  data->set_year(static_cast<std::uint32_t>(valor.year()));
  return data;
}

std::unique_ptr<data::Time> ConverterHora(const QTime& valor) {
  if (!valor.isValid() || valor.hour() < 0 || valor.minute() < 0 || valor.second() < 0 || valor.msec() < 0)
    return nullptr;
  auto hora = std::make_unique<data::Time>();
  hora->set_hour(static_cast<std::uint32_t>(valor.hour()));
  hora->set_minute(static_cast<std::uint32_t>(valor.minute()));
  hora->set_second(static_cast<std::uint32_t>(valor.second()));
  hora->set_millisecond(static_cast<std::uint32_t>(valor.msec()));
  return hora;
}

std::unique_ptr<data::DateTime> ConverterDataHora(const QDateTime& valor) {
  if (!valor.isValid()) return nullptr;
  auto data = ConverterData(valor.date());
  auto hora = ConverterHora(valor.time());
  if (!data || !hora) return nullptr;
  auto resultado = std::make_unique<data::DateTime>();
  resultado->set_allocated_date(data.release());
  resultado->set_allocated_time(hora.release());
  resultado->set_offset_from_utc(valor.offsetFromUtc());
  return resultado;
}

data::Date ConverterData(const velk::core::v6::date& valor) {
  data::Date data;
  data.set_day(valor.get_day());
  data.set_month(valor.get_month());
  data.set_year(valor.get_year());
  return data;
}

data::Time ConverterHora(const velk::core::v6::time& valor) {
  data::Time hora;
  hora.set_hour(valor.get_hour());
  hora.set_minute(valor.get_minute());
  hora.set_second(valor.get_second());
  hora.set_millisecond(valor.get_milliseconds());
  return hora;
}

data::DateTime ConverterDataHora(const velk::core::v6::datetime& valor) {
  data::DateTime resultado;
  *resultado.mutable_date() = ConverterData(valor.get_date());
  *resultado.mutable_time() = ConverterHora(valor.get_time());
  resultado.set_offset_from_utc(valor.get_offset());
  return resultado;
}

velk::core::v6::datetime ConverterDataHora(const data::DateTime& valor) {
  const data::Date& d = valor.date();  // the default instance when absent: all zeros
  const data::Time& t = valor.time();
  const velk::core::v6::date data(limitar<std::uint8_t>(d.day()), limitar<std::uint8_t>(d.month()),
                                  limitar<std::uint16_t>(d.year()));
  const velk::core::v6::time hora(limitar<std::uint8_t>(t.hour()), limitar<std::uint8_t>(t.minute()),
                                  limitar<std::uint8_t>(t.second()), limitar<std::uint16_t>(t.millisecond()));
  return velk::core::v6::datetime(data, hora, valor.offset_from_utc());
}

velk::core::v6::optional<data::SituacaoDocumento> ConverterSituacaoDocumento(std::uint32_t situacao) {
  const auto& categoria = tovra::app::log::categoria::old_grpc_detail_situacaodocumento;
  switch (situacao) {
    case 1:
      return data::REGISTRADO;
    case 2:
      return data::ENVIADO;
    case 4:
      return data::RECEBIDO;
    case 8:
      return data::AUTORIZADO;
    case 16:
      return data::REJEITADO;
    case 32:
      return data::DENEGADO;
    case 64:
      return data::CANCELADO;
    case 128:
      return data::PENDENTE;
    case 256:
      return data::STAND_BY;
    case 0:
      velk::log::v6::critical(categoria,
                              "Tentativa de converter a situacao \"NaoRegistrado\" para o GRPC "
                              "(TOVRA::Grpc::Data::SituacaoDocumento)")
          << flush;
      return {};
    default:
      velk::log::v6::critical(categoria,
                              "BUG FOUND! UNREACHABLE: TOVRA::App::OldGrpc::detail::ConverterSituacaoDocumento")
              .add_argument("situacao", std::to_string(situacao))
          << flush;
      return {};
  }
}

std::unique_ptr<Erro> ErroSituacao() {
  auto erro = ErroGeral(data::ERRO_INTERNO, tovra::app::status::geral_result_category::instance().message(1));
  erro->mutable_argumentos()->insert({codigo_erro_interno, "ConverterSituacaoDocumento"});
  return erro;
}

bool Rejeicao(const velk::core::v6::result::stack& stack) {
  return stack.failed() && stack.get_category() == tovra::app::servico::status::geral_result_category::instance() &&
         stack.get_value() == 10;
}

std::unique_ptr<Erro> ConverterErro(const velk::core::v6::result::stack& stack) {
  auto erro = ErroGeral(data::DESCONHECIDO, "Erro desconhecido");
  const auto& item = tovra::app::servico::item_relatado_ao_cliente(stack);
  bool conhecido = false;
  for (const auto& l : tabela()) {
    if (!(item.get_category() == *l.categoria) || item.get_value() != l.codigo) continue;
    switch (l.membro) {
      case grupo::geral:
        erro->set_codigo_geral(static_cast<data::CodigoErroGeral>(l.valor));
        break;
      case grupo::autorizacao:
        erro->set_codigo_autorizacao(static_cast<data::CodigoErroAutorizacao>(l.valor));
        break;
      case grupo::inutilizacao:
        erro->set_codigo_inutilizacao(static_cast<data::CodigoErroInutilizacao>(l.valor));
        break;
    }
    conhecido = true;
    break;
  }
  auto& argumentos = *erro->mutable_argumentos();
  if (conhecido) erro->set_mensagem(tovra::app::status::texto_para_cliente(item));

  if (erro->codigo_case() == Erro::kCodigoGeral && erro->codigo_geral() == data::ERRO_INTERNO) {
    std::string codigo;
    for (const auto& a : item.get_arguments())
      if (a.get_name() == codigo_erro_interno) {
        codigo = a.get_value();
        break;
      }
    if (codigo.empty()) {
      codigo = "<codigo_nao_especificado>";
      velk::log::v6::error(tovra::app::log::categoria::old_grpc_error,
                           "(rs) o servidor gerou um erro interno sem código")
          << flush;
    }
    argumentos.insert({codigo_erro_interno, codigo});
    return erro;
  }

  for (const auto& a : item.get_arguments())
    if (tovra::app::servico::argumento_ao_cliente(a)) argumentos.insert({a.get_name(), a.get_value()});
  if (!conhecido) {
    argumentos.insert({"tovra_error_category", item.get_category().name()});
    argumentos.insert({"tovra_error_code", std::to_string(item.get_value())});
    argumentos.insert({"tovra_error_message", item.get_message()});
  }
  return erro;
}

}  // namespace TOVRA::App::OldGrpc::detail
