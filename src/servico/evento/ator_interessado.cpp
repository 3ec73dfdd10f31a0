#include <QString>

#include <string>
#include <string_view>

#include "app/log/categorias.h"
#include "velk/log/escape.h"
#include "app/util/data_hora.h"
#include "configuration/tipo_servico.h"
#include "repository/entity/ator_interessado.h"
#include "servico/evento/evento.h"
#include "servico/evento/quadro.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/cpf.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/ator_interessado.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico {

namespace {

namespace entity = repository::entity;
namespace req_nfe = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::text_formatter;
using velk::log::v6::level;
using servico_geral = status::geral_result_category;

template <class T>
int converter(T& valor, std::string_view texto) {
  return velk::core::v6::value_converter<T>::make_value(valor, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
}

// Only the kinds 0 and 1 exist; any other value is no kind.
velk::core::v6::optional<req_nfe::ator_interessado::tipo_autorizacao> tipo_autorizacao(
    const requisicao::ator_interessado& r) {
  if (!r.tipo_autorizacao.has_value()) return {};
  const auto valor = static_cast<std::int32_t>(*r.tipo_autorizacao);
  if (valor != 0 && valor != 1) return {};
  return *r.tipo_autorizacao;
}

}  // namespace

resposta::ator_interessado ator_interessado(const requisicao::ator_interessado& r,
                                            velk::core::v6::result::stack& pilha) {
  detail::quadro_evento q(log::categoria::servico_atorinteressado, pilha, velk::log::v6::escape_text(r.chave), r.cnpj,
                          {}, detail::campo_cnpj | detail::campo_chave);
  const std::string texto_cnpj = r.cnpj.to_string();

  if (!q.conectar_principal(1) || !q.carregar_empresa("Falha ao carregar empresa {0} do banco de dados", true))
    return {};

  // Only converted here: the owner check of the document load stands for
  // the comparison of the key's CNPJ.
  velk::erp::v10::erfb::chave_acesso chave;
  if (q.substituir_conversao(converter(chave, r.chave))) {
    q.erro_pilha(text_formatter::format("Falha ao converter chave de acesso {0}", q.chave));
    return {};
  }

  // A stored answer means the event is registered already.
  if (!q.conectar_xml(1, "")) return {};
  auto armazenado = entity::ator_interessado::obter(*q.xml, chave, r.numero_sequencial, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao carregar ator interessado do banco de dados");
    return {};
  }
  // The refusal of an event whose answer is stored: found before sending,
  // or by the condition of a save when a concurrent request stored it first.
  auto ja_registrado = [&] {
    q.substituir<servico_geral, 3>(std::string_view(q.chave));
    velk::log::v6::logger linha(
        level::error, q.categoria,
        text_formatter::format("O evento ator interessado de numero sequencial {0} da nota {1} já está registrado",
                               std::to_string(r.numero_sequencial), q.chave));
    log::add_cnpj(linha, r.cnpj);
    log::add_chave(linha, q.chave);
    log::add_numero_sequencial(linha, r.numero_sequencial);
    linha << velk::log::v6::flush;
    return resposta::ator_interessado{};
  };
  if (armazenado.has_value()) {
    const auto resposta_armazenada = armazenado->obter_xml_resposta(*q.xml, pilha);
    if (pilha.failed()) {
      q.erro_pilha("Falha ao carregar resposta do ator interessado do banco de dados");
      return {};
    }
    if (resposta_armazenada.has_value()) return ja_registrado();
  }

  if (!q.carregar_documento("Erro ao carregar documento {0}", "O documento {0} não no existe no servidor",
                            detail::campo_chave))
    return {};
  if (q.documento->get_idempresa() != q.empresa->get_id()) {
    q.substituir<servico_geral, 18>(std::string_view(q.chave), r.cnpj);
    q.linha(level::error, text_formatter::format("O documento {0} não pertence à empresa {1}", q.chave, texto_cnpj),
            detail::campo_chave | detail::campo_cnpj);
    return {};
  }

  if (!q.obter_certificado()) return {};

  // Event building: each value converted on its own, with its own field.
  auto falha_conversao = [&](std::string_view mensagem, std::string_view campo) {
    q.erro_pilha(mensagem);
    q.empilhar<servico_geral, 12>(campo);
    return resposta::ator_interessado{};
  };
  velk::erp::v10::erfb::chave_acesso chave_evento;
  if (q.substituir_conversao(converter(chave_evento, r.chave)))
    return falha_conversao(
        text_formatter::format("Chave acesso {0} da empresa {1} inválida", q.chave, q.empresa->get_cnpj().to_string()),
        "chave_acesso");
  req_nfe::ator_interessado::identificacao ator;
  std::string texto_ator;
  int status_ator = 0;
  if (const auto* cnpj_ator = std::get_if<velk::erp::v10::cnpj>(&r.id_ator_interessado)) {
    texto_ator = cnpj_ator->to_string();
    velk::erp::v10::cnpj convertido;
    status_ator = converter(convertido, texto_ator);
    ator = convertido;
  } else {
    texto_ator = std::get<::tovra::util::cpf_texto>(r.id_ator_interessado).get_texto();
    velk::erp::v10::cpf convertido;
    status_ator = converter(convertido, texto_ator);
    ator = convertido;
  }
  if (q.substituir_conversao(status_ator))
    return falha_conversao(text_formatter::format("Id {0} do ator interessado inválido", texto_ator),
                           "id_ator_interessado");
  const auto autorizacao = tipo_autorizacao(r);
  // The issuer authors the event from the state of the document's key,
  // whatever the company's state is now.
  const auto dados = req_nfe::ator_interessado::from_data(
      chave_evento.get_estado(), req_nfe::ator_interessado::tipo_autor::emitente, ator, autorizacao, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML de ator interessado");
    return {};
  }
  velk::erp::v10::cnpj autor;
  if (q.substituir_conversao(converter(autor, texto_cnpj)))
    return falha_conversao(text_formatter::format("CNPJ {0} do autor do evento inválido", texto_cnpj), "cnpj_autor");
  // The request's sequence number goes into the event, as for every other event.
  q.evento = req_nfe::evento::from_data(dados, chave_evento, q.empresa->get_ambiente(), req_nfe::evento::autor(autor),
                                        velk::core::v6::datetime::now(q.empresa->get_fuso_horario()),
                                        static_cast<std::uint32_t>(r.numero_sequencial), pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML de evento");
    return {};
  }
  // The endpoint's place before the signature: a refusal costs little.
  if (!q.reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao::ambiente_nacional,
                        configuration::tipo_servico::ator_interessado, q.chave) ||
      !q.assinar({}, false))
    return {};

  // Request storage: the XML row with its identity columns and the request.
  entity::ator_interessado linha(r.cnpj, chave, r.id_ator_interessado, autorizacao, r.numero_sequencial);
  if (!q.serializar(q.evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", q.xml_envio, false) ||
      !q.conectar_xml(1, q.chave))
    return {};
  if (!linha.salvar_xml_envio(*q.xml, q.xml_envio, pilha)) {
    if (!pilha.failed()) return ja_registrado();
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o Xml de requisição da nota {0} no banco de dados XML", q.chave));
    return {};
  }

  const QByteArray chave_documento = q.documento->get_chave().toUtf8();
  if (!q.escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao::ambiente_nacional,
                              configuration::tipo_servico::ator_interessado,
                              std::string_view(chave_documento.constData(), chave_documento.size()), false) ||
      !q.verificar_standby(detail::campo_cnpj) || !q.enviar() ||
      !q.contar_respostas("A velkerp retornou {0} respostas de evento para a requisição de ator interessado do TOVRA. "
                          "Estas respostas serão ignoradas. Chave utilizada na requisição: {1}",
                          "Ator Interessado", "A velkerp respondeu mais de um evento para a requisição de apenas um",
                          detail::campo_chave | detail::campo_cnpj))
    return {};

  // The batch's own status is not looked at: the event answer decides.
  const auto resposta_evento = q.visitar<resp_nfe::ator_interessado>();
  if (!resposta_evento.has_value()) return {};
  const resp_nfe::ator_interessado& ret = *resposta_evento;
  if (velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(ret) != 0) {
    q.recusar(ret.get_codigo_status(), ret.get_motivo(), true,
              text_formatter::format("Não foi possível vincular o ator interessado: {0}", q.chave));
    auto recusa = detail::com_status<resposta::ator_interessado>(ret.get_codigo_status(), ret.get_motivo());
    recusa.protocolo = std::uint64_t{0};
    return recusa;
  }

  q.esquecer_falhas();
  velk::core::v6::byte_array xml_resposta;
  if (!q.serializar(ret.get_xml(), "Falha ao obter documento de resposta da nota {0}",
                    "Falha ao salvar XML de resposta da nota {0}", xml_resposta, false))
    return {};
  // The answer goes with the request it answers: the registered one when
  // the answer was completed from the authority. A duplicate completed so
  // after a concurrent request of the event stored its registration is
  // refused as a second request in sequence is.
  if (!q.gravar_resposta(database::banco::xml, "doce_ator_interessado_xml", [&](TOVRA::Sql::Database& xml, auto& p) {
        return linha.salvar_resposta(xml, q.data_no_fuso(ret.get_data_registro_evento()), ret.get_numero_protocolo(),
                                     xml_resposta, q.xml_envio, q.completado, p);
      })) {
    if (!pilha.failed()) return ja_registrado();
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o Xml de resposta da nota {0} no banco de dados XML", q.chave));
    return {};
  }

  auto pronta = detail::com_status<resposta::ator_interessado>(ret.get_codigo_status(), ret.get_motivo());
  pronta.protocolo = ret.get_numero_protocolo();
  q.linha_sucesso(pronta.codigo_resposta, pronta.motivo_receita);
  return pronta;
}

}  // namespace tovra::app::servico
