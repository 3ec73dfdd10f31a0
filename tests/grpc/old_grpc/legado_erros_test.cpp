#include "legado.h"

// Refusals, failures and rejections as the legacy client reads them, and the
// company's settings.

namespace tovra::test::cancelamento::legado_api {

// The (category, code) table through the server: each refusal of a step and
// a sample of the operations' failures, as the client reads them.
TEST_F(legado, refusals_and_failures_as_the_client_sees_them) {
  m.guardar(modelo::nfe, 8201, situacao::autorizado);
  const std::string guardada = chave(modelo::nfe, 8201).to_string();
  const std::string ausente = chave(modelo::nfe, 8299).to_string();
  const std::uint64_t nao_cadastrada = 99888777000100ULL;
  const std::uint64_t outra_raiz = 12345678000195ULL;

  auto autorizar = [&](std::string xml, std::uint64_t cnpj = cnpj_mundo) {
    msg::RequisicaoAutorizacao r;
    r.set_cnpj(cnpj);
    r.set_xml(std::move(xml));
    return erro_de(nfe, &svc::NFe::Stub::Autorizar, r);
  };
  auto cancelar = [&](std::uint64_t cnpj, const std::string& k, const std::string& substituta = "") {
    msg::RequisicaoCancelamento r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_justificativa("Cancelamento por erro de digitacao");
    r.set_chave_substituta(substituta);
    return erro_de(nfe, &svc::NFe::Stub::Cancelar, r);
  };
  auto consultar = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoConsultarDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::ConsultarDocumentoEletronico, r);
  };
  auto ultimo = [&](std::uint64_t cnpj, int modelo_legado, std::uint32_t serie) {
    msg::RequisicaoConsultarUltimoDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_modelo(static_cast<data::Modelo>(modelo_legado));
    r.set_serie(serie);
    return erro_de(nfe, &svc::NFe::Stub::ConsultarUltimoDocumentoEletronico, r);
  };
  auto inutilizar = [&](std::uint32_t modelo_fiscal, std::uint32_t ano) {
    msg::RequisicaoInutilizacao r;
    r.set_cnpj(cnpj_mundo);
    r.set_modelo(modelo_fiscal);
    r.set_serie(2);
    r.set_ano(ano);
    r.set_numero_inicial(1);
    r.set_numero_final(2);
    r.set_justificativa("Numeracao pulada por falha do sistema emissor");
    return erro_de(nfe, &svc::NFe::Stub::Inutilizar, r);
  };
  auto recuperar = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoRecuperarXml r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::RecuperarXml, r);
  };
  auto resolver = [&](const std::string& k) {
    msg::RequisicaoResolverDocumento r;
    r.set_cnpj(cnpj_mundo);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::Resolver, r);
  };
  auto descartar = [&](const std::string& k) {
    msg::RequisicaoDescartarDocumento r;
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::Descartar, r);
  };
  auto carta = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoCartaCorrecao r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_correcao("Correcao do endereco do destinatario da mercadoria");
    return erro_de(nfe, &svc::NFe::Stub::CartaCorrecao, r);
  };
  auto insucesso = [&](std::uint64_t cnpj, const std::string& k, int motivo) {
    msg::RequisicaoInsucessoEntregaNFe r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_motivo(static_cast<msg::RequisicaoInsucessoEntregaNFe::Motivo>(motivo));
    return erro_de(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, r);
  };
  auto cancelar_insucesso = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoCancelarInsucessoEntregaNFe r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::CancelarInsucessoEntregaNFe, r);
  };
  auto ambiente = [&](std::uint64_t cnpj, int valor) {
    msg::RequisicaoMudarAmbiente r;
    r.set_cnpj(cnpj);
    r.set_ambiente(static_cast<msg::RequisicaoMudarAmbiente::Ambiente>(valor));
    return erro_de(configuracao, &svc::Configuracao::Stub::MudarAmbiente, r);
  };
  auto modo = [&](std::uint64_t cnpj, int valor) {
    msg::RequisicaoAlterarModoEmissao r;
    r.set_cnpj(cnpj);
    r.set_modo_emissao(static_cast<msg::RequisicaoAlterarModoEmissao::ModoEmissao>(valor));
    return erro_de(configuracao, &svc::Configuracao::Stub::AlterarModoEmissao, r);
  };
  auto gerais = [&](std::uint64_t cnpj, int versao) {
    msg::RequisicaoAlterarConfiguracoesGerais r;
    r.set_cnpj(cnpj);
    r.set_versao_documento(static_cast<msg::RequisicaoAlterarConfiguracoesGerais::VersaoDocumento>(versao));
    return erro_de(configuracao, &svc::Configuracao::Stub::AlterarConfiguracoesGerais, r);
  };
  auto standby = [&](std::uint64_t cnpj) {
    msg::RequisicaoConfigurarStandBy r;
    r.set_cnpj(cnpj);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, r);
  };
  auto standby_documento = [&](const std::string& k) {
    msg::RequisicaoConfigurarStandByDocumento r;
    r.set_chave(k);
    r.set_habilitar(true);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, r);
  };
  auto certificado = [&](std::uint64_t cnpj) {
    msg::RequisicaoAtualizarCertificado r;
    r.set_cnpj(cnpj);
    r.set_senha_certificado("1234");
    return erro_de(configuracao, &svc::Configuracao::Stub::AtualizarCertificado, r);
  };
  auto vencimento = [&](std::uint64_t cnpj) {
    msg::RequisicaoConsultarVencimentoCertificado r;
    r.set_cnpj(cnpj);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConsultarVencimentoCertificado, r);
  };

  const std::string cnpj_invalido = "CNPJ inválido.";
  const std::string chave_invalida = "Chave de acesso inválida.";
  const std::string nao_cadastrada_msg = "A empresa não está cadastrada no servidor";
  const std::string nao_encontrado = "O documento eletrônico não foi encontrado";
  const struct caso {
    const char* nome;
    std::function<codigo_visto()> chamada;
    codigo_visto esperado;
  } casos[] = {
      {"Autorizar: CNPJ 0", [&] { return autorizar(xml_de(modelo::nfe, 8202), 0); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"Autorizar: XML que não analisa", [&] { return autorizar("<NFe><infNFe"); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Autorizar: sem Id", [&] { return autorizar("<NFe><infNFe versao=\"4.00\"/></NFe>"); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"Autorizar: chave de outra raiz", [&] { return autorizar(xml_de(modelo::nfe, 8203), outra_raiz); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Cancelar: chave vazia com CNPJ inválido", [&] { return cancelar(0, ""); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"Cancelar: CNPJ inválido", [&] { return cancelar(5, guardada); }, geral(detail::CnpjInvalido, cnpj_invalido)},
      {"Cancelar: substituta malformada", [&] { return cancelar(cnpj_mundo, guardada, "123"); },
       geral(data::ARGUMENTO_INVALIDO, "Chave de acesso substituta inválida.")},
      {"Cancelar: documento ausente", [&] { return cancelar(cnpj_mundo, ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"Consultar: não guardado", [&] { return consultar(cnpj_mundo, ausente); },
       geral(data::FALHA_AO_ENCONTRAR_DOCUMENTO, "Não foi possível encontrar um documento.")},
      {"Consultar: chave vazia", [&] { return consultar(cnpj_mundo, ""); },
       geral(data::FALHA_AO_CONVERTER_VALOR, "Erro ao converter valor")},
      {"Consultar: raiz diferente", [&] { return consultar(outra_raiz, guardada); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Último: série sem documentos", [&] { return ultimo(cnpj_mundo, 0, 77); },
       geral(data::FALHA_AO_ENCONTRAR_DOCUMENTO, "Não foi possível encontrar um documento.")},
      {"Último: modelo 2", [&] { return ultimo(cnpj_mundo, 2, 1); },
       geral(data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido.")},
      {"Último: empresa não cadastrada", [&] { return ultimo(nao_cadastrada, 1, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"Inutilizar: modelo 0", [&] { return inutilizar(0, 26); },
       geral(data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido.")},
      // The operation pushes its internal error over the refused year; the
      // client is told of the year.
      {"Inutilizar: ano 1999", [&] { return inutilizar(65, 1999); },
       codigo_visto{data::Erro::kCodigoInutilizacao, data::ANO_INVALIDO, "O ano informado não é válido"}},
      {"Inutilizar: ano 2100", [&] { return inutilizar(55, 2100); },
       codigo_visto{data::Erro::kCodigoInutilizacao, data::ANO_INVALIDO, "O ano informado não é válido"}},
      {"RecuperarXml: chave malformada", [&] { return recuperar(cnpj_mundo, "abc"); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"RecuperarXml: CNPJ e chave inválidos", [&] { return recuperar(0, "abc"); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"RecuperarXml: não guardado", [&] { return recuperar(cnpj_mundo, ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"Resolver: chave malformada", [&] { return resolver("abc"); }, geral(data::DESCONHECIDO, desconhecido)},
      {"Descartar: não guardado", [&] { return descartar(ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      // The operation looks the key up as received before converting it.
      {"Descartar: chave vazia", [&] { return descartar(""); }, geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"CartaCorrecao: chave malformada", [&] { return carta(cnpj_mundo, "abc"); },
       geral(data::ARGUMENTO_INVALIDO, "Chave de acesso inválida")},
      {"CartaCorrecao: raiz diferente", [&] { return carta(outra_raiz, guardada); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Insucesso: chave malformada", [&] { return insucesso(0, "abc", 0); },
       geral(data::FALHA_AO_CONVERTER_VALOR, chave_invalida)},
      {"Insucesso: CNPJ inválido", [&] { return insucesso(5, guardada, 0); },
       geral(data::FALHA_AO_CONVERTER_VALOR, cnpj_invalido)},
      {"Insucesso: motivo 4", [&] { return insucesso(cnpj_mundo, guardada, 4); },
       geral(data::ARGUMENTO_INVALIDO, "Motivo do insucesso da entrega da NFe inválido.")},
      {"CancelarInsucesso: CNPJ e chave inválidos", [&] { return cancelar_insucesso(5, "abc"); },
       geral(data::FALHA_AO_CONVERTER_VALOR, cnpj_invalido)},
      {"CancelarInsucesso: chave malformada", [&] { return cancelar_insucesso(cnpj_mundo, "abc"); },
       geral(data::FALHA_AO_CONVERTER_VALOR, chave_invalida)},
      {"MudarAmbiente: 2", [&] { return ambiente(cnpj_mundo, 2); },
       geral(data::ARGUMENTO_INVALIDO, "Ambiente inválido.")},
      {"MudarAmbiente: CNPJ e ambiente inválidos", [&] { return ambiente(0, 2); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"MudarAmbiente: não cadastrada", [&] { return ambiente(nao_cadastrada, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"AlterarModoEmissao: 7", [&] { return modo(cnpj_mundo, 7); },
       geral(data::ARGUMENTO_INVALIDO, "Modo de emissão inválido.")},
      {"AlterarConfiguracoesGerais: versão 2", [&] { return gerais(cnpj_mundo, 2); },
       geral(data::ARGUMENTO_INVALIDO, "Versão do documento inválida.")},
      {"AlterarConfiguracoesGerais: não cadastrada", [&] { return gerais(nao_cadastrada, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"ConfigurarStandBy: não cadastrada", [&] { return standby(nao_cadastrada); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"ConfigurarStandByDocumento: chave desconhecida", [&] { return standby_documento("abc"); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"AtualizarCertificado: arquivo vazio", [&] { return certificado(cnpj_mundo); },
       geral(data::CERTIFICADO_INVALIDO, "Não foi possível carregar o certificado")},
      {"ConsultarVencimentoCertificado: não cadastrada", [&] { return vencimento(nao_cadastrada); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.chamada(), c.esperado);
  }
  // Nothing was sent for the refused requests.
  EXPECT_FALSE(m.sefaz().protocolo_autorizacao(chave(modelo::nfe, 8202).to_string()).has_value());
  EXPECT_FALSE(m.sefaz().cancelada(guardada));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8201)).get_situacao(), situacao::autorizado);
}

// A rejection carries both the `erro` and the tax authority's answer.
TEST_F(legado, rejection_fills_the_reply_and_the_error) {
  const std::string k = chave(modelo::nfe, 8301).to_string();
  rejeitar(sefaz::servico::autorizacao, k, 539, "Rejeição: Duplicidade de NF-e");
  msg::RespostaAutorizacao a;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(modelo::nfe, 8301), a).ok());
  ASSERT_TRUE(a.has_erro());
  EXPECT_EQ(codigo(a.erro()),
            geral(data::ERRO_NA_RECEITA,
                  "A receita completou a operação mas o código status retornado indica que ocorreu um erro"));
  EXPECT_EQ(a.erro().argumentos().at("receita_codigo_status"), "539");
  EXPECT_EQ(a.codigo_status(), 539u);
  EXPECT_EQ(a.motivo(), "Rejeição: Duplicidade de NF-e");
  EXPECT_EQ(a.situacao_documento(), data::REJEITADO);
  EXPECT_EQ(a.numero_protocolo_autorizacao(), 0u);

  // The correction letter refused: the same, without protocol; the delivery
  // failure refused: the `erro` alone.
  const std::string autorizada = m.autorizar(modelo::nfe, 8302).get_chave().toStdString();
  rejeitar(sefaz::servico::evento, autorizada, 573, "Rejeição: Duplicidade de Evento");
  msg::RequisicaoCartaCorrecao carta;
  carta.set_cnpj(cnpj_mundo);
  carta.set_chave(autorizada);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  msg::RespostaCartaCorrecao rc;
  // A sequence number of 300 reaches the event as 255, which it refuses;
  // cut to its low bits it would have been 44 and gone out.
  carta.set_numero_sequencial(300);
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rc).ok());
  ASSERT_TRUE(rc.has_erro());
  EXPECT_EQ(rc.erro().argumentos().at("campo"), "nSeqEvento");
  carta.set_numero_sequencial(2);
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rc).ok());
  ASSERT_TRUE(rc.has_erro());
  EXPECT_EQ(rc.erro().codigo_geral(), data::ERRO_NA_RECEITA) << rc.erro().DebugString();
  EXPECT_EQ(rc.codigo_status(), 573u);
  EXPECT_EQ(rc.motivo(), "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(rc.protocolo(), "");
  // A letter the authority refuses has no protocol: empty, never "0".
  rejeitar(sefaz::servico::evento, autorizada, 594,
           "Rejeicao: O numero de sequencia do evento informado e maior que o permitido");
  carta.set_numero_sequencial(3);
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rc).ok());
  ASSERT_TRUE(rc.has_erro());
  EXPECT_EQ(rc.erro().codigo_geral(), data::ERRO_NA_RECEITA) << rc.erro().DebugString();
  EXPECT_EQ(rc.codigo_status(), 594u);
  EXPECT_EQ(rc.protocolo(), "");

  msg::RequisicaoInsucessoEntregaNFe insucesso;
  insucesso.set_cnpj(cnpj_mundo);
  insucesso.set_chave(autorizada);
  insucesso.set_numero_sequencial(1);
  *insucesso.mutable_data_hora_emissao() = detail::ConverterDataHora(velk::core::v6::datetime::now(-10800));
  *insucesso.mutable_data_hora_tentativa_entrega() = insucesso.data_hora_emissao();
  insucesso.set_numero_tentativa_entrega(1000);
  insucesso.set_motivo(msg::RequisicaoInsucessoEntregaNFe::RecusaDoRecebedor);
  insucesso.set_hash_tentativa_entrega("L9ThxnotKPzthJ7hu3bnORuT6xI=");
  insucesso.mutable_latitude_entrega()->set_number(-235);
  insucesso.mutable_latitude_entrega()->set_factor(1);
  insucesso.mutable_longitude_entrega()->set_number(-466);
  insucesso.mutable_longitude_entrega()->set_factor(1);
  msg::RespostaInsucessoEntregaNFe ri;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, insucesso, ri).ok());
  ASSERT_TRUE(ri.has_erro());
  EXPECT_EQ(ri.erro().codigo_geral(), data::ERRO_NA_RECEITA) << ri.erro().DebugString();
  EXPECT_EQ(ri.codigo_status(), 0u);
  EXPECT_EQ(ri.motivo(), "");

  // Accepted now, and cancelled.
  m.sefaz().limpar_regras();
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, insucesso, ri).ok());
  ASSERT_FALSE(ri.has_erro()) << ri.erro().mensagem();
  EXPECT_EQ(ri.codigo_status(), 135u);
  EXPECT_FALSE(ri.protocolo().empty());
  EXPECT_TRUE(ri.has_data_hora_autorizacao());
  msg::RequisicaoCancelarInsucessoEntregaNFe cancela;
  cancela.set_cnpj(cnpj_mundo);
  cancela.set_chave(autorizada);
  cancela.set_numero_sequencial(1);
  *cancela.mutable_data_hora_emissao() = insucesso.data_hora_emissao();
  msg::RespostaCancelarInsucessoEntregaNFe rx;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CancelarInsucessoEntregaNFe, cancela, rx).ok());
  ASSERT_FALSE(rx.has_erro()) << rx.erro().mensagem();
  EXPECT_EQ(rx.codigo_status(), 135u);
  EXPECT_FALSE(rx.protocolo().empty());
  EXPECT_TRUE(rx.has_data_hora_cancelamento());
}

// The company's settings, certificate and standby changed through the API
// and read back from the database.
TEST_F(legado, company_settings_certificate_and_standby) {
  using empresa = repository::entity::empresa;
  const std::string texto = "11444777000242";
  const std::uint64_t numero = 11444777000242ULL;
  m.registrar_empresa(texto, {.cnpj = texto});
  auto ler = [&] {
    TOVRA::Sql::Error erro;
    velk::core::v6::result::stack s;
    auto e = empresa::obter_por_cnpj(app::database::obter_conexao_principal(erro),
                                     velk::erp::v10::cnpj::from_string(texto).value(), s);
    EXPECT_TRUE(e.has_value());
    return *e;
  };
  auto sem_erro = [](const auto& resposta) { return !resposta.has_erro() && resposta.ByteSizeLong() == 0; };

  const struct {
    msg::RequisicaoAlterarModoEmissao::ModoEmissao legado;
    velk::erp::v10::fiscal::tipo_emissao tipo;
  } modos[] = {{msg::RequisicaoAlterarModoEmissao::Fs, velk::erp::v10::fiscal::tipo_emissao::contingencia_fs_ia},
               {msg::RequisicaoAlterarModoEmissao::Scan, velk::erp::v10::fiscal::tipo_emissao::contingencia_scan},
               {msg::RequisicaoAlterarModoEmissao::Normal, velk::erp::v10::fiscal::tipo_emissao::normal}};
  for (const auto& c : modos) {
    msg::RequisicaoAlterarModoEmissao r;
    r.set_cnpj(numero);
    r.set_modo_emissao(c.legado);
    msg::RespostaAlterarModoEmissao resposta;
    ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarModoEmissao, r, resposta).ok());
    EXPECT_TRUE(sem_erro(resposta)) << resposta.erro().mensagem();
    EXPECT_EQ(ler().get_modo_emissao(), c.tipo);
  }

  msg::RequisicaoAlterarConfiguracoesGerais gerais;
  gerais.set_cnpj(numero);
  gerais.set_versao_documento(msg::RequisicaoAlterarConfiguracoesGerais::Venus);
  gerais.set_fuso(-3);
  msg::RespostaAlterarConfiguracoesGerais rg;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarConfiguracoesGerais, gerais, rg).ok());
  EXPECT_TRUE(sem_erro(rg)) << rg.erro().mensagem();
  EXPECT_EQ(ler().get_fuso_horario(), -3);
  EXPECT_EQ(ler().get_versao_documento(), empresa::versao::v4_00);

  msg::RequisicaoAlterarInformacoesEmpresa info;
  info.set_cnpj(numero);
  info.set_email("");
  info.set_razao_social("Razão Nova Ltda");
  msg::RespostaAlterarInformacoesEmpresa rinfo;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarInformacoesEmpresa, info, rinfo).ok());
  EXPECT_TRUE(sem_erro(rinfo)) << rinfo.erro().mensagem();
  EXPECT_EQ(ler().get_razao_social(), QStringLiteral("Razão Nova Ltda"));
  EXPECT_EQ(ler().get_uf(), QStringLiteral("SP"));

  msg::RequisicaoMudarAmbiente amb;
  amb.set_cnpj(numero);
  amb.set_ambiente(msg::RequisicaoMudarAmbiente::Producao);
  msg::RespostaMudarAmbiente ramb;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::MudarAmbiente, amb, ramb).ok());
  EXPECT_TRUE(sem_erro(ramb)) << ramb.erro().mensagem();
  EXPECT_EQ(ler().get_ambiente(), velk::erp::v10::erfb::ambiente::producao);

  // A new certificate with a password outside ASCII, and its expiry.
  certificates::options novo{.cnpj = texto, .password = "sênha"};
  novo.not_after_seconds = 40 * 86400;
  const auto pkcs12 = certificates::make(novo).pkcs12;
  msg::RequisicaoAtualizarCertificado cert;
  cert.set_cnpj(numero);
  cert.set_senha_certificado("sênha");
  cert.set_certificado(std::string(pkcs12.chars(), pkcs12.size()));
  msg::RespostaAtualizarCertificado rcert;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AtualizarCertificado, cert, rcert).ok());
  EXPECT_TRUE(sem_erro(rcert)) << rcert.erro().mensagem();
  msg::RequisicaoConsultarVencimentoCertificado venc;
  venc.set_cnpj(numero);
  msg::RespostaConsultarVencimentoCertificado rvenc;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConsultarVencimentoCertificado, venc, rvenc).ok());
  EXPECT_FALSE(rvenc.has_erro()) << rvenc.erro().mensagem();
  ASSERT_TRUE(rvenc.has_vencimento_certificado());
  const QDate esperado = QDateTime::currentDateTimeUtc().addSecs(40 * 86400).date();
  EXPECT_LE(std::abs(QDate(static_cast<int>(rvenc.vencimento_certificado().year()),
                           static_cast<int>(rvenc.vencimento_certificado().month()),
                           static_cast<int>(rvenc.vencimento_certificado().day()))
                         .daysTo(esperado)),
            1);

  // Standby of the company for the largest number of minutes, then lifted.
  msg::RequisicaoConfigurarStandBy sb;
  sb.set_cnpj(numero);
  sb.set_minutos_standby(4294967295u);
  msg::RespostaConfigurarStandBy rsb;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, sb, rsb).ok());
  EXPECT_TRUE(sem_erro(rsb)) << rsb.erro().mensagem();
  sb.set_minutos_standby(0);
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, sb, rsb).ok());
  EXPECT_TRUE(sem_erro(rsb)) << rsb.erro().mensagem();

  // Standby of one document, on and off.
  m.guardar(modelo::nfe, 8401, situacao::autorizado);
  msg::RequisicaoConfigurarStandByDocumento sd;
  sd.set_chave(chave(modelo::nfe, 8401).to_string());
  sd.set_habilitar(true);
  msg::RespostaConfigurarStandByDocumento rsd;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, sd, rsd).ok());
  EXPECT_TRUE(sem_erro(rsd)) << rsd.erro().mensagem();
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8401)).get_situacao(), situacao::standby);
  sd.set_habilitar(false);
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, sd, rsd).ok());
  EXPECT_TRUE(sem_erro(rsd)) << rsd.erro().mensagem();
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8401)).get_situacao(), situacao::autorizado);

  // Discard of a registered document of long ago, then it is gone.
  m.guardar(modelo::nfe, 8402, situacao::registrado);
  const std::string k = chave(modelo::nfe, 8402).to_string();
  m.executar("UPDATE documento_eletronico SET data_emissao = '2020-01-01 00:00:00' WHERE chave = '" + k + "'");
  msg::RequisicaoDescartarDocumento descartar;
  descartar.set_chave(k);
  msg::RespostaDescartarDocumento rd;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Descartar, descartar, rd).ok());
  EXPECT_TRUE(sem_erro(rd)) << rd.erro().mensagem();
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Descartar, descartar, rd).ok());
  EXPECT_EQ(rd.erro().codigo_geral(), data::DOCUMENTO_NAO_EXISTE);
}

}  // namespace tovra::test::cancelamento::legado_api
