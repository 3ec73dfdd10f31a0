#include "velk/archive/writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <string_view>

#include "velk/archive/result_category.h"

namespace velk::archive::v6 {

namespace {

using velk::core::v6::result::push;
using velk::core::v6::result::stack;

enum class estado : std::uint8_t { novo, aberto, em_entrada, finalizado, falho };

std::string_view motivo(::archive* a) {
  const char* t = a != nullptr ? archive_error_string(a) : nullptr;
  return t != nullptr ? std::string_view(t) : std::string_view("");
}

}  // namespace

struct writer::impl {
  explicit impl(io_device& d) : device(d), a(archive_write_new()) {}
  ~impl() {
    // Freeing may still write the trailer; its failures have no caller.
    stack descartada;
    atual = &descartada;
    if (a != nullptr) archive_write_free(a);
  }

  io_device& device;
  ::archive* a;
  stack* atual = nullptr;
  bool formato_definido = false;
  bool filtro_definido = false;
  // The device reported its own failure on the stack; it is kept as it is.
  bool falha_dispositivo = false;
  estado st = estado::novo;
  std::uint64_t geracao = 0;

  // A libarchive failure: the device's own failure when it caused it,
  // otherwise code N with libarchive's text.
  template <int N>
  void falhar(stack& s) {
    if (!(falha_dispositivo && s.failed())) push<result_category, N>(s, motivo(a));
  }

  static int abrir(::archive*, void* cliente) {
    auto* self = static_cast<impl*>(cliente);
    if (!self->device.open(open_mode::write, *self->atual) || self->atual->failed()) {
      self->falha_dispositivo = true;
      return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
  }
  static la_ssize_t escrever(::archive*, void* cliente, const void* dados, size_t tamanho) {
    auto* self = static_cast<impl*>(cliente);
    const std::size_t n = self->device.write(static_cast<const char*>(dados), tamanho, *self->atual);
    if (self->atual->failed() || (n == 0 && tamanho > 0)) {
      self->falha_dispositivo = true;
      return -1;
    }
    return static_cast<la_ssize_t>(n);
  }
  static int fechar(::archive*, void* cliente) {
    static_cast<impl*>(cliente)->device.close();
    return ARCHIVE_OK;
  }
};

writer::writer(io_device& device) : impl_(std::make_unique<impl>(device)) {}
writer::~writer() = default;

bool writer::set_format(format f, stack& s) {
  if (impl_->st != estado::novo || impl_->a == nullptr) {
    push<result_category, 8>(s, "set_format");
    return false;
  }
  int r = ARCHIVE_FATAL;
  bool ultimo_bloco_curto = true;
  switch (f) {
    case format::cpio:
      r = archive_write_set_format_cpio_newc(impl_->a);
      break;
    case format::gnutar:
      r = archive_write_set_format_gnutar(impl_->a);
      ultimo_bloco_curto = false;
      break;
    case format::seven_zip:
      r = archive_write_set_format_7zip(impl_->a);
      break;
    case format::zip:
      r = archive_write_set_format_zip(impl_->a);
      break;
    default:
      push<result_category, 1>(s, std::to_string(static_cast<int>(f)));
      return false;
  }
  if (r != ARCHIVE_OK) {
    impl_->falhar<1>(s);
    return false;
  }
  // Without padding: a zip, 7z or cpio file ends where its data ends.
  if (ultimo_bloco_curto) archive_write_set_bytes_in_last_block(impl_->a, 1);
  impl_->formato_definido = true;
  return true;
}

bool writer::add_filter(filter f, stack& s) {
  if (impl_->st != estado::novo || impl_->a == nullptr) {
    push<result_category, 8>(s, "add_filter");
    return false;
  }
  if (impl_->filtro_definido) {
    push<result_category, 2>(s, "apenas um filtro é aceito");
    return false;
  }
  int r = ARCHIVE_FATAL;
  switch (f) {
    case filter::none:
      r = archive_write_add_filter_none(impl_->a);
      break;
    case filter::bzip2:
      r = archive_write_add_filter_bzip2(impl_->a);
      break;
    case filter::gzip:
      r = archive_write_add_filter_gzip(impl_->a);
      break;
    case filter::xz:
      r = archive_write_add_filter_xz(impl_->a);
      break;
    case filter::zstd:
      r = archive_write_add_filter_zstd(impl_->a);
      break;
    default:
      push<result_category, 2>(s, std::to_string(static_cast<int>(f)));
      return false;
  }
  if (r != ARCHIVE_OK) {
    impl_->falhar<2>(s);
    return false;
  }
  impl_->filtro_definido = true;
  return true;
}

bool writer::open(stack& s) {
  if (impl_->st != estado::novo || !impl_->formato_definido) {
    push<result_category, 8>(s, "open");
    return false;
  }
  impl_->atual = &s;
  impl_->falha_dispositivo = false;
  if (archive_write_open(impl_->a, impl_.get(), &impl::abrir, &impl::escrever, &impl::fechar) != ARCHIVE_OK) {
    impl_->falhar<3>(s);
    impl_->st = estado::falho;
    return false;
  }
  impl_->st = estado::aberto;
  return true;
}

entry_writer writer::add_entry(const entry& e, stack& s) {
  if (impl_->st != estado::aberto && impl_->st != estado::em_entrada) {
    push<result_category, 8>(s, "add_entry");
    return {};
  }
  impl_->atual = &s;
  ::archive_entry* ae = archive_entry_new();
  if (ae == nullptr) {
    push<result_category, 4>(s, "sem memória");
    return {};
  }
  archive_entry_set_pathname_utf8(ae, e.get_name().c_str());
  // Without a locale that can write the UTF-8 name, its bytes are kept as they are.
  if (archive_entry_pathname(ae) == nullptr) archive_entry_copy_pathname(ae, e.get_name().c_str());
  archive_entry_set_size(ae, static_cast<la_int64_t>(e.get_size()));
  archive_entry_set_filetype(ae, e.get_type() == entry_type::directory ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(ae, static_cast<__LA_MODE_T>(e.get_permissions().get_value() & 0777));
  const auto& quando = e.get_modification_time();
  if (!quando.is_empty() && quando.is_valid()) {
    const std::int64_t ms = quando.to_milliseconds_since_epoch();
    archive_entry_set_mtime(ae, static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000));
  }
  const int r = archive_write_header(impl_->a, ae);
  archive_entry_free(ae);
  if (r < ARCHIVE_WARN) {
    impl_->falhar<4>(s);
    if (r == ARCHIVE_FATAL) impl_->st = estado::falho;
    return {};
  }
  impl_->st = estado::em_entrada;
  return entry_writer(this, ++impl_->geracao);
}

bool writer::finish(stack& s) {
  if (impl_->st != estado::aberto && impl_->st != estado::em_entrada) {
    push<result_category, 8>(s, "finish");
    return false;
  }
  impl_->atual = &s;
  const int r = archive_write_close(impl_->a);
  if (r != ARCHIVE_OK) {
    impl_->falhar<7>(s);
    impl_->st = estado::falho;
    return false;
  }
  impl_->st = estado::finalizado;
  return true;
}

std::size_t entry_writer::write_data(const char* data, std::size_t size, stack& s) {
  auto* w = owner_ != nullptr ? owner_->impl_.get() : nullptr;
  if (w == nullptr || w->st != estado::em_entrada || w->geracao != generation_) {
    push<result_category, 8>(s, "write_data");
    return 0;
  }
  if (size == 0) return 0;
  w->atual = &s;
  const la_ssize_t r = archive_write_data(w->a, data, size);
  if (r < 0) {
    w->falhar<5>(s);
    if (r == ARCHIVE_FATAL) w->st = estado::falho;
    return 0;
  }
  // libarchive takes nothing once the entry's declared size is written.
  if (r == 0) {
    push<result_category, 5>(s, "dados além do tamanho da entrada");
    return 0;
  }
  return static_cast<std::size_t>(r);
}

bool entry_writer::finish(stack& s) {
  auto* w = owner_ != nullptr ? owner_->impl_.get() : nullptr;
  if (w == nullptr || w->st != estado::em_entrada || w->geracao != generation_) {
    push<result_category, 8>(s, "finish_entry");
    return false;
  }
  w->atual = &s;
  const int r = archive_write_finish_entry(w->a);
  if (r < ARCHIVE_WARN) {
    w->falhar<6>(s);
    if (r == ARCHIVE_FATAL) w->st = estado::falho;
    return false;
  }
  w->st = estado::aberto;
  owner_ = nullptr;
  return true;
}

}  // namespace velk::archive::v6
