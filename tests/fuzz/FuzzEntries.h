// The fuzzing entry points. Each takes one input of bytes and runs it through a part of the
// system, stopping the process (std::abort) when a check of consistency fails. The libFuzzer
// drivers and the corpus replay test call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace agim::fuzz {

// The bytes as model text, then the whole pipeline on what the reader takes: zipper
// preparation, strips, level changes, every draw pass through a discarding sink, crack-free
// corner flagging, and a morph against a second model derived from the first.
void Run_Text_Pipeline(const std::uint8_t* data, std::size_t size);

// A model built directly from the bytes (patch count, levels, neighbours, direction codes,
// extreme sample values), written as text and read back (it must come back bit for bit),
// then put through the same pipeline.
void Run_Structured_Model(const std::uint8_t* data, std::size_t size);

// The bytes read as a file (window by window) and as text in memory: both must accept or
// reject alike, with the same message and the same model.
void Run_File_Against_Memory(const std::uint8_t* data, std::size_t size);

}  // namespace agim::fuzz
