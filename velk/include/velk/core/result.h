#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/core/converter.h"

namespace velk::core::v6::result {

// Base of every error category. A category has exactly one object; two items
// belong to the same category when their category objects are the same.
class category {
 public:
  category() = default;
  category(const category&) = delete;
  category& operator=(const category&) = delete;
  virtual ~category();

  // The category's id text; static lifetime.
  virtual const char* name() const noexcept = 0;
  // The message text of a code; static lifetime. An unknown code must end the
  // process through show_invalid_value_message_and_exit.
  virtual const char* message(int code) const = 0;

  bool operator==(const category& other) const noexcept { return this == &other; }

  // Reports a code without message as a programming error and exits with 1.
  [[noreturn]] void show_invalid_value_message_and_exit(int code) const noexcept;
};

// Tag that selects the create overload of one code of one category.
template <class Category, int Code>
struct code {
  using category_type = Category;
  static constexpr int value = Code;
};

// The error carrier of every fallible operation. The current item is the one
// pushed last; iteration starts with it and goes back to the oldest.
class stack {
 public:
  class argument {
   public:
    argument(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
    const std::string& get_name() const noexcept { return name_; }
    const std::string& get_value() const noexcept { return value_; }
    bool operator==(const argument&) const = default;

   private:
    std::string name_;
    std::string value_;
  };

  class item {
   public:
    item(const category& cat, int value) : category_(&cat), value_(value) {}

    const category& get_category() const noexcept { return *category_; }
    int get_value() const noexcept { return value_; }
    const char* get_message() const { return category_->message(value_); }

    // Arguments keep insertion order; a name may repeat.
    void set_argument(std::string_view name, std::string_view value) {
      arguments_.emplace_back(std::string(name), std::string(value));
    }
    void set_argument(std::string_view name, const char* value) {
      set_argument(name, std::string_view(value ? value : ""));
    }
    void set_argument(std::string_view name, const std::string& value) { set_argument(name, std::string_view(value)); }
    // Any value with a chars_converter; a value that cannot be written is set
    // as an empty text.
    template <class T>
    void set_argument(std::string_view name, const T& value) {
      std::string text;
      to_text(value, text);
      set_argument(name, std::string_view(text));
    }

    const std::vector<argument>& get_arguments() const noexcept { return arguments_; }

   private:
    const category* category_;
    int value_;
    std::vector<argument> arguments_;
  };

  using const_iterator = std::vector<item>::const_reverse_iterator;
  using iterator = std::vector<item>::reverse_iterator;

  stack() = default;
  stack(const stack&) = default;
  stack(stack&&) noexcept = default;
  stack& operator=(const stack&) = default;
  stack& operator=(stack&&) noexcept = default;

  // Pushes a new current item and returns it for its category's create.
  item& push_item(const category& cat, int code) { return items_.emplace_back(cat, code); }

  bool failed() const noexcept { return !items_.empty(); }
  bool empty() const noexcept { return items_.empty(); }
  std::size_t size() const noexcept { return items_.size(); }
  void reset() noexcept { items_.clear(); }

  // The current item. The stack must not be empty.
  const item& current() const;
  item& current();

  int get_value() const { return current().get_value(); }
  const category& get_category() const { return current().get_category(); }
  const char* get_message() const { return current().get_message(); }
  const std::vector<argument>& get_argument_range() const { return current().get_arguments(); }

  iterator begin() noexcept { return items_.rbegin(); }
  iterator end() noexcept { return items_.rend(); }
  const_iterator begin() const noexcept { return items_.rbegin(); }
  const_iterator end() const noexcept { return items_.rend(); }

  // Appends the items of another stack as newer items, keeping their order.
  void append(const stack& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }

 private:
  std::vector<item> items_;
};

// Pushes code N of Category and lets the category set the item's arguments.
template <class Category, int N, class... Args>
stack::item& push(stack& s, Args&&... args) {
  const Category& cat = Category::instance();
  stack::item& it = s.push_item(cat, N);
  cat.create(it, code<Category, N>{}, std::forward<Args>(args)...);
  return it;
}

}  // namespace velk::core::v6::result
