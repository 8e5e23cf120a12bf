// The volatile state of a component, walked once for both directions. A
// writing archive appends each key with its value to the state text; a
// reading archive stores the value the text holds under the key. So each
// component lists its state keys once, in one state(Archive&) function,
// and the order of that list is the order of the text.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "sim/hardware/state_text.h"

namespace sim {

class Archive {
public:
    static Archive writer(std::string& out) { return Archive(out); }
    static Archive reader(std::string_view text) { return Archive(text); }

    bool reading() const { return reader_.has_value(); }

    template <std::unsigned_integral T>
    void number(std::string_view key, T& value)
    {
        if (reader_)
            reader_->get(key, value);
        else
            writer_->put(key, value);
    }
    void flag(std::string_view key, bool& value)
    {
        if (reader_)
            reader_->get(key, value);
        else
            writer_->put(key, value);
    }
    // An enumeration kept as its number; a number beyond `last` reads back
    // as the first value.
    template <typename E>
    requires std::is_enum_v<E>
    void choice(std::string_view key, E& value, E last)
    {
        auto n = static_cast<std::underlying_type_t<E>>(value);
        number(key, n);
        value = n <= static_cast<std::underlying_type_t<E>>(last) ? static_cast<E>(n) : E{};
    }
    void bytes(std::string_view key, std::span<uint8_t> bytes)
    {
        if (reader_)
            reader_->get_bytes(key, bytes);
        else
            writer_->put_bytes(key, bytes);
    }
    void bits(std::string_view key, std::span<bool> bits)
    {
        if (reader_)
            reader_->get_bits(key, bits);
        else
            writer_->put_bits(key, bits);
    }

    // The text does not apply here (the state of another kind of cartridge,
    // another format). Writing never refuses.
    void refuse()
    {
        if (reader_) reader_->refuse();
    }
    // Reading: the text held exactly the keys that were walked, each once
    // and well formed, and nothing refused it. Writing: always.
    bool complete() const { return !reader_ || reader_->complete(); }

private:
    explicit Archive(std::string& out) : writer_(std::in_place, out) {}
    explicit Archive(std::string_view text) : reader_(std::in_place, text) {}

    std::optional<StateWriter> writer_;
    std::optional<StateReader> reader_;
};

}  // namespace sim
