// Index numbers of the tables the record maintenance reads and writes, named
// as the tables' index lists name them (storage/SchemeDescriptors.cpp). Kept
// here until the table catalogue gives every index its constant.
#pragma once

#include <cstdint>

constexpr uint32_t IDX_ID_U = 0;

constexpr uint32_t IDXBaseContract_ID_U = 0;
constexpr uint32_t IDXBaseContract_Code = 2;
constexpr uint32_t IDXFutures_ID_U = 0;
constexpr uint32_t IDXFutures_Code = 2;
constexpr uint32_t IDXVirtFutures_ID_U = 0;
constexpr uint32_t IDXVirtFutures_Code = 2;
constexpr uint32_t IDXOption_ID_U = 0;
constexpr uint32_t IDXPart_ID_U = 0;
constexpr uint32_t IDXPartRisk_ID_U = 0;
constexpr uint32_t IDXPosition_ID_U = 0;
constexpr uint32_t IDXPosition_Code_Instr = 3;
constexpr uint32_t IDXPosition_ClientID_Instr = 5;
constexpr uint32_t IDXPosition_ClientID_Isin = 6;
constexpr uint32_t IDXMoneyCalcOrder_ID_U = 0;
constexpr uint32_t IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus = 4;
constexpr uint32_t IDXOrder_ID_U = 0;
constexpr uint32_t IDXOrder_OrdNum = 2;
