#include "velk/json/document.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <vector>

#include "velk/json/result.h"

namespace velk::json::v6 {

namespace {

namespace rs_ns = velk::core::v6::result;

// Builds the tree from the reader's events; containers under construction
// live on an explicit stack, so depth is bounded here and not by recursion.
class builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, builder> {
 public:
  bool Null() { return add(value{}); }
  bool Bool(bool b) { return add(value{boolean{b}}); }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    number n;
    if (!n.set_text(std::string_view(str, length))) {
      bad_number = true;
      return false;
    }
    return add(value{std::move(n)});
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    return add(value{string{std::string(str, length)}});
  }
  bool StartObject() { return open(value{object{}}); }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    frames_.back().key.assign(str, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(value{array{}}); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  value root;
  bool too_deep = false;
  bool bad_number = false;

 private:
  struct frame {
    bool is_object;
    object obj;
    array arr;
    std::string key;
  };

  bool add(value v) {
    if (frames_.empty()) {
      root = std::move(v);
    } else if (frames_.back().is_object) {
      frames_.back().obj.append(std::move(frames_.back().key), std::move(v));
      frames_.back().key.clear();
    } else {
      frames_.back().arr.push_back(std::move(v));
    }
    return true;
  }

  bool open(value container) {
    if (frames_.size() >= document::max_depth) {
      too_deep = true;
      return false;
    }
    frame f{container.get_type() == type::object, {}, {}, {}};
    frames_.push_back(std::move(f));
    return true;
  }

  bool close() {
    frame f = std::move(frames_.back());
    frames_.pop_back();
    return f.is_object ? add(value{std::move(f.obj)}) : add(value{std::move(f.arr)});
  }

  std::vector<frame> frames_;
};

template <class Writer>
bool write_value(Writer& w, const value& v) {
  switch (v.get_type()) {
    case type::null:
      return w.Null();
    case type::boolean:
      return w.Bool(v.get_boolean()->get_bool());
    case type::number: {
      const auto& t = v.get_number()->get_text();
      return w.RawValue(t.data(), t.size(), rapidjson::kNumberType);
    }
    case type::string: {
      const auto& t = v.get_string()->get_text();
      if (t.size() > std::numeric_limits<rapidjson::SizeType>::max()) return false;
      return w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
    }
    case type::array:
      if (!w.StartArray()) return false;
      for (const auto& item : *v.get_array())
        if (!write_value(w, item)) return false;
      return w.EndArray();
    case type::object:
      if (!w.StartObject()) return false;
      for (const auto& m : *v.get_object()) {
        if (m.name.size() > std::numeric_limits<rapidjson::SizeType>::max()) return false;
        if (!w.Key(m.name.data(), static_cast<rapidjson::SizeType>(m.name.size()))) return false;
        if (!write_value(w, m.data)) return false;
      }
      return w.EndObject();
  }
  return false;
}

}  // namespace

bool document::load(std::string_view text, velk::core::v6::result::stack& rs) {
  constexpr unsigned flags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream stream(text.data(), text.size());
  builder handler;
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
  if (result.IsError()) {
    int code = static_cast<int>(result.Code());
    if (handler.too_deep)
      code = json_result_category::nesting_too_deep;
    else if (handler.bad_number)
      code = json_result_category::invalid_number;
    auto& item = rs.push_item(json_result_category::instance(), code);
    item.set_argument("offset", std::to_string(result.Offset()));
    return false;
  }
  root_ = std::move(handler.root);
  return true;
}

bool document::load(const velk::core::v6::byte_array& bytes, velk::core::v6::result::stack& rs) {
  return load(bytes.to_string_view(), rs);
}

std::string document::save_text(format f, velk::core::v6::result::stack& rs) const {
  rapidjson::StringBuffer buffer;
  bool ok = false;
  if (f == format::indented) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    ok = write_value(writer, root_);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ok = write_value(writer, root_);
  }
  if (!ok) {
    rs.push_item(json_result_category::instance(), json_result_category::write_failure);
    return {};
  }
  std::string out(buffer.GetString(), buffer.GetSize());
  if (f == format::indented) out.push_back('\n');
  return out;
}

velk::core::v6::byte_array document::save(format f, velk::core::v6::result::stack& rs) const {
  return velk::core::v6::byte_array(save_text(f, rs));
}

const json_result_category& json_result_category::instance() {
  static const json_result_category category;
  return category;
}

const char* json_result_category::name() const noexcept { return "velk-json"; }

const char* json_result_category::message(int code) const {
  switch (code) {
    case nesting_too_deep:
      return "Nesting of arrays and objects is too deep.";
    case invalid_number:
      return "Invalid number.";
    case write_failure:
      return "The value cannot be written as JSON.";
    default:
      break;
  }
  if (code >= document_empty && code <= unspecific_syntax_error)
    return rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(code));
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::json::v6
