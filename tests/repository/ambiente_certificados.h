#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tovra::test::certificados {

// The configuration directory of this test binary (TOVRA_CONFIG_DIR, set
// before main so the server resolves it there).
const std::filesystem::path& diretorio_configuracao();

// Writes the key file with the content and mode given; remover_chave takes it away.
void gravar_chave(const std::string& conteudo, mode_t modo = 0600);
void remover_chave();

inline const char* const chave_a = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
inline const char* const chave_b = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

}  // namespace tovra::test::certificados
