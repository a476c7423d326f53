// Field kinds of the table catalogue (storage/tables/Tables.h).
//
// A table file writes the kind of each field as a token that mirrors the
// descriptor's type code. Each kind gives four things, each a macro family
// that a catalogue pass pastes the kind onto (TQ4_KIND_TYPE_##kind; the kinds
// with a parameter are function-like, so d(16, 5) becomes
// TQ4_KIND_TYPE_d(16, 5)):
//   TYPE  the C++ type of the record member (the element type for arrays)
//   DIM   the member's array dimension, empty for a scalar, so the member is
//         a plain array (char Code[26]) in the debugger
//   TEXT  the descriptor's type code
//   SIZE  the field's size in bytes by the layout rule
//
//   kind          code   member                bytes
//   i1 i2 i4 i8   iN     int8_t ... int64_t    N
//   u1 u2 u4 u8   uN     uint8_t ... uint64_t  N
//   f             f      double                8
//   t             t      CQ9DateTime           10
//   c(N)          cN     char[N + 1]           N + 1
//   d(P, S)       dP.S   Q9BCDIIField<P, S>    (P + S) / 2 + 1
//   b(N)          bN     uint8_t[N]            N
#pragma once

#include <cstdint>

#define TQ4_KIND_TYPE_i1 int8_t
#define TQ4_KIND_TYPE_i2 int16_t
#define TQ4_KIND_TYPE_i4 int32_t
#define TQ4_KIND_TYPE_i8 int64_t
#define TQ4_KIND_TYPE_u1 uint8_t
#define TQ4_KIND_TYPE_u2 uint16_t
#define TQ4_KIND_TYPE_u4 uint32_t
#define TQ4_KIND_TYPE_u8 uint64_t
#define TQ4_KIND_TYPE_f double
#define TQ4_KIND_TYPE_t CQ9DateTime
#define TQ4_KIND_TYPE_c(n) char
#define TQ4_KIND_TYPE_d(p, s) Q9BCDIIField<p, s>
#define TQ4_KIND_TYPE_b(n) uint8_t

#define TQ4_KIND_DIM_i1
#define TQ4_KIND_DIM_i2
#define TQ4_KIND_DIM_i4
#define TQ4_KIND_DIM_i8
#define TQ4_KIND_DIM_u1
#define TQ4_KIND_DIM_u2
#define TQ4_KIND_DIM_u4
#define TQ4_KIND_DIM_u8
#define TQ4_KIND_DIM_f
#define TQ4_KIND_DIM_t
#define TQ4_KIND_DIM_c(n) TQ4_KIND_ARRAY(n + 1)
#define TQ4_KIND_DIM_d(p, s)
#define TQ4_KIND_DIM_b(n) TQ4_KIND_ARRAY(n)
// An array dimension. The brackets stand in this one macro: in the others the
// formatter would take the header for Objective-C.
#define TQ4_KIND_ARRAY(n) [n]

#define TQ4_KIND_TEXT_i1 "i1"
#define TQ4_KIND_TEXT_i2 "i2"
#define TQ4_KIND_TEXT_i4 "i4"
#define TQ4_KIND_TEXT_i8 "i8"
#define TQ4_KIND_TEXT_u1 "u1"
#define TQ4_KIND_TEXT_u2 "u2"
#define TQ4_KIND_TEXT_u4 "u4"
#define TQ4_KIND_TEXT_u8 "u8"
#define TQ4_KIND_TEXT_f "f"
#define TQ4_KIND_TEXT_t "t"
#define TQ4_KIND_TEXT_c(n) "c" #n
#define TQ4_KIND_TEXT_d(p, s) "d" #p "." #s
#define TQ4_KIND_TEXT_b(n) "b" #n

#define TQ4_KIND_SIZE_i1 1
#define TQ4_KIND_SIZE_i2 2
#define TQ4_KIND_SIZE_i4 4
#define TQ4_KIND_SIZE_i8 8
#define TQ4_KIND_SIZE_u1 1
#define TQ4_KIND_SIZE_u2 2
#define TQ4_KIND_SIZE_u4 4
#define TQ4_KIND_SIZE_u8 8
#define TQ4_KIND_SIZE_f 8
#define TQ4_KIND_SIZE_t 10
#define TQ4_KIND_SIZE_c(n) (n + 1)
#define TQ4_KIND_SIZE_d(p, s) ((p + s) / 2 + 1)
#define TQ4_KIND_SIZE_b(n) n
