#include "legado.h"

// The legacy methods served, the main road and the authorisation's inputs.

namespace tovra::test::cancelamento::legado_api {

// Every one of the twenty methods answers an empty request with status OK;
// a second call is answered by the successor of the first object.
TEST_F(legado, all_twenty_methods_answer) {
  auto canal = tovra::test::grpc::canal(porta_);
  int metodos = 0;
  for (const char* servico : {svc::Configuracao::service_full_name(), svc::NFe::service_full_name()}) {
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(servico);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->method_count(); ++i, ++metodos) {
      const std::string caminho = "/" + std::string(servico) + "/" + d->method(i)->name();
      SCOPED_TRACE(caminho);
      for (int vez = 0; vez < 2; ++vez) {
        const auto r = tovra::test::grpc::chamar_bruto(canal, caminho, "", 10000ms);
        EXPECT_TRUE(r.status.ok()) << r.status.error_code() << " " << r.status.error_message();
        // Every reply is a failure here, carried in its field 1.
        EXPECT_FALSE(r.corpo.empty());
      }
    }
  }
  EXPECT_EQ(metodos, 20);
}

// The legacy main road: a company registered, an NF-e and an NFC-e
// authorised from XML, queried, corrected, cancelled, a range voided, the
// XML read back and a document resolved.
TEST_F(legado, main_road) {
  msg::RequisicaoInstalacao instalar;
  instalar.set_cnpj(11444777000161ULL);
  instalar.set_razao_social("Filial Legado Ltda");
  instalar.set_uf("SP");
  instalar.set_codigo_grupo(77);
  instalar.set_nome_grupo(std::string("Grupo\0resto", 11));
  instalar.set_token("token-77");
  instalar.set_fuso(-10800);
  instalar.set_senha_certificado("senha");
  certificates::options opcoes;
  opcoes.cnpj = "11444777000161";
  opcoes.password = "senha";
  opcoes.common_name = "FILIAL LEGADO LTDA:11444777000161";
  const auto pkcs12 = certificates::make(opcoes).pkcs12;
  instalar.set_certificado(std::string(pkcs12.chars(), pkcs12.size()));
  msg::RespostaInstalacao ri;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::Instalar, instalar, ri).ok());
  EXPECT_FALSE(ri.has_erro()) << ri.erro().mensagem();
  EXPECT_EQ(m.consultar("SELECT nome FROM grupo WHERE codigo = 77").toString(), QStringLiteral("Grupo"));
  EXPECT_EQ(m.consultar("SELECT email FROM empresa WHERE cnpj = '11444777000161'").toString(), QString());
  // Registered once only.
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::Instalar, instalar, ri).ok());
  ASSERT_TRUE(ri.has_erro());
  EXPECT_EQ(codigo(ri.erro()), geral(data::DESCONHECIDO, "Erro desconhecido"));
  EXPECT_EQ(ri.erro().argumentos().at("tovra_error_category"), "tovra-app-servico-instalação");
  EXPECT_EQ(ri.erro().argumentos().at("tovra_error_message"), "A empresa já está cadastrada");
  EXPECT_EQ(ri.erro().argumentos().at("cnpj"), "11444777000161");

  const struct {
    modelo mod;
    std::uint32_t numero;
  } documentos[] = {{modelo::nfe, 8101}, {modelo::nfce, 8102}};
  for (const auto& d : documentos) {
    SCOPED_TRACE(d.numero);
    const std::string k = chave(d.mod, d.numero).to_string();
    msg::RespostaAutorizacao a;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(d.mod, d.numero), a).ok());
    ASSERT_FALSE(a.has_erro()) << a.erro().mensagem();
    EXPECT_EQ(a.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(a.codigo_status(), 100u);
    EXPECT_FALSE(a.motivo().empty());
    EXPECT_EQ(std::to_string(a.numero_protocolo_autorizacao()), m.sefaz().protocolo_autorizacao(k).value_or(""));
    EXPECT_TRUE(a.has_data_autorizacao());
    EXPECT_GE(a.data_autorizacao().date().year(), 2024u);
    EXPECT_NE(a.xml_distribuicao().find("<nfeProc"), std::string::npos);
    EXPECT_EQ(a.qrcode().empty(), d.mod == modelo::nfe);
    EXPECT_EQ(m.ler(chave(d.mod, d.numero)).get_situacao(), situacao::autorizado);

    msg::RequisicaoConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(cnpj_mundo);
    consulta.set_chave(k);
    msg::RespostaConsultarDocumentoEletronico rc;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::ConsultarDocumentoEletronico, consulta, rc).ok());
    ASSERT_FALSE(rc.has_erro()) << rc.erro().mensagem();
    EXPECT_EQ(rc.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(rc.chave(), k);
    EXPECT_EQ(rc.numero(), d.numero);
    EXPECT_EQ(rc.serie(), 1u);
    EXPECT_EQ(rc.protocolo_autorizacao(), std::to_string(a.numero_protocolo_autorizacao()));
    EXPECT_TRUE(rc.has_data_emissao());
    EXPECT_TRUE(rc.has_data_autorizacao());
    EXPECT_FALSE(rc.has_data_cancelamento());
    EXPECT_EQ(rc.protocolo_cancelamento(), "");
  }
  const std::string k = chave(modelo::nfe, 8101).to_string();

  msg::RequisicaoCartaCorrecao carta;
  carta.set_cnpj(cnpj_mundo);
  carta.set_chave(k);
  carta.set_numero_sequencial(1);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  msg::RespostaCartaCorrecao rcc;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rcc).ok());
  ASSERT_FALSE(rcc.has_erro()) << rcc.erro().mensagem();
  EXPECT_EQ(rcc.codigo_status(), 135u);
  EXPECT_FALSE(rcc.motivo().empty());
  EXPECT_FALSE(rcc.protocolo().empty());
  EXPECT_EQ(rcc.chave(), "");

  msg::RequisicaoCancelamento cancelar;
  cancelar.set_cnpj(cnpj_mundo);
  cancelar.set_chave(k);
  cancelar.set_justificativa("Cancelamento por erro de digitacao");
  msg::RespostaCancelamento rx;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Cancelar, cancelar, rx).ok());
  ASSERT_FALSE(rx.has_erro()) << rx.erro().mensagem();
  EXPECT_EQ(rx.codigo_status(), 135u);
  EXPECT_NE(rx.numero_protocolo_cancelamento(), 0u);
  EXPECT_TRUE(rx.has_data_cancelamento());
  EXPECT_NE(rx.xml_distribuicao().find("procEventoNFe"), std::string::npos);
  EXPECT_TRUE(m.sefaz().cancelada(k));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8101)).get_protocolo_cancelamento().value_or(0),
            rx.numero_protocolo_cancelamento());

  msg::RequisicaoRecuperarXml recuperar;
  recuperar.set_cnpj(cnpj_mundo);
  recuperar.set_chave(k);
  msg::RespostaRecuperarXml rr;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::RecuperarXml, recuperar, rr).ok());
  ASSERT_FALSE(rr.has_erro()) << rr.erro().mensagem();
  EXPECT_EQ(rr.situacao_documento(), data::CANCELADO);
  EXPECT_NE(rr.xml_autorizacao().find("<nfeProc"), std::string::npos);
  EXPECT_NE(rr.xml_cancelamento().find("procEventoNFe"), std::string::npos);
  EXPECT_NE(rr.xml_carta_correcao().find("110110"), std::string::npos);

  msg::RequisicaoInutilizacao inutilizar;
  inutilizar.set_cnpj(cnpj_mundo);
  inutilizar.set_modelo(55);
  inutilizar.set_serie(1);
  inutilizar.set_ano(2026);
  inutilizar.set_numero_inicial(8500);
  inutilizar.set_numero_final(8510);
  inutilizar.set_justificativa("Numeracao pulada por falha do sistema emissor");
  msg::RespostaInutilizacao rin;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Inutilizar, inutilizar, rin).ok());
  ASSERT_FALSE(rin.has_erro()) << rin.erro().mensagem();
  EXPECT_EQ(rin.codigo_status(), 102u);
  EXPECT_NE(rin.numero_protocolo(), 0u);
  EXPECT_NE(rin.xml_distribuicao().find("<ProcInutNFe"), std::string::npos);
  EXPECT_TRUE(m.sefaz().inutilizada("11222333000181", 1, 8505));
  // The same range again is refused by the system's own records.
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Inutilizar, inutilizar, rin).ok());
  ASSERT_TRUE(rin.has_erro());
  EXPECT_EQ(rin.erro().codigo_inutilizacao(), data::NUMERACAO_JA_INUTILIZADA);
  EXPECT_EQ(rin.codigo_status(), 0u);

  msg::RequisicaoResolverDocumento resolver;
  resolver.set_cnpj(cnpj_mundo);
  resolver.set_chave(chave(modelo::nfce, 8102).to_string());
  msg::RespostaResolverDocumento rres;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Resolver, resolver, rres).ok());
  ASSERT_FALSE(rres.has_erro()) << rres.erro().mensagem();
  EXPECT_EQ(rres.situacao_documento(), data::AUTORIZADO);
  EXPECT_NE(rres.numero_protocolo(), 0u);
}

// A bare infNFe is taken as well: its key is read from its Id.
TEST_F(legado, bare_inf_nfe_is_authorised) {
  nfe::opcoes o;
  o.numero = 8701;
  const auto documento = nfe::documento(o);
  const auto* inf = documento.find_child("infNFe");
  ASSERT_NE(inf, nullptr);
  velk::xml::v6::element solto = *inf;
  solto.set_namespace_uri("http://www.portalfiscal.inf.br/nfe");
  solto.declare_own_namespace();
  velk::core::v6::result::stack s;
  msg::RequisicaoAutorizacao r;
  r.set_cnpj(cnpj_mundo);
  r.set_xml(std::string(velk::xml::v6::document(solto).save(s).to_string_view()));
  ASSERT_NE(r.xml().find("?>\n<infNFe"), std::string::npos) << r.xml().substr(0, 80);
  msg::RespostaAutorizacao a;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, r, a).ok());
  ASSERT_FALSE(a.has_erro()) << a.erro().DebugString();
  EXPECT_EQ(a.situacao_documento(), data::AUTORIZADO);
  EXPECT_TRUE(m.sefaz().protocolo_autorizacao(chave(modelo::nfe, 8701).to_string()).has_value());
}

// "old_grpc.json" picks the NFC-e QR-code version on every call; a file that
// fails the configuration checks, or a value outside 1 to 3, means version 2.
TEST_F(legado, qr_code_version_of_old_grpc_json) {
  const auto arquivo = diretorio_configuracao() / "old_grpc.json";
  const struct {
    const char* conteudo;  // nullptr: no file
    mode_t modo;
    const char* marca;
  } casos[] = {
      {nullptr, 0600, "|2|"},
      {R"({"qrcode_version": 3})", 0600, "|3|"},
      {R"({"qrcode_version": 3})", 0644, "|2|"},
      {R"({"qrcode_version": 4})", 0600, "|2|"},
      {R"({"qrcode_version": "3"})", 0600, "|2|"},
      {R"([3])", 0600, "|2|"},
      {"", 0600, "|2|"},
      {R"({"qrcode_version": 2})", 0600, "|2|"},
  };
  std::uint32_t numero = 8601;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.conteudo ? c.conteudo : "(none)");
    std::filesystem::remove(arquivo);
    if (c.conteudo) tovra::test::write_file(arquivo, c.conteudo, c.modo);
    msg::RespostaAutorizacao a;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(modelo::nfce, numero), a).ok());
    ASSERT_FALSE(a.has_erro()) << a.erro().DebugString();
    const std::string k = chave(modelo::nfce, numero).to_string();
    EXPECT_NE(a.qrcode().find(k + c.marca), std::string::npos) << a.qrcode();
    ++numero;
  }
  std::filesystem::remove(arquivo);
}

}  // namespace tovra::test::cancelamento::legado_api
