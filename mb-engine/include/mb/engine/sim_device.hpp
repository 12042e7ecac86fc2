#pragma once
// A simulated Modbus slave built from a device map: its register image, value generators,
// device clock and faults, and the execution of one request PDU against it. No I/O here.
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::engine {

// Which part of the device clock a register shows.
enum class ClockField : std::uint8_t {
  None = 255,
  MinutesOfDay = 0,
  Day = 1,
  Month = 2,
  Year = 3,
  Hour = 4,
  Minute = 5
};

struct AddressTable {
  std::vector<std::uint16_t> words;
  std::vector<std::uint32_t> owners;  // 0xFFFFFFFF: no register
  std::uint16_t base = 0;
};

inline constexpr std::uint32_t no_owner = 0xFFFFFFFFu;

// xorshift64*.
std::uint64_t xorshift64star(std::uint64_t& state);
double uniform01(std::uint64_t& state);

class SimDevice {
 public:
  // Builds the image for the map and unit at the given host local time.
  SimDevice(std::shared_ptr<const DeviceMap> map, std::uint8_t unit, std::tm host_time, std::uint64_t noise_seed);

  // Executes one request PDU; the reply PDU (or exception) goes into `reply`.
  void execute(std::span<const std::uint8_t> pdu, std::vector<std::uint8_t>& reply);

  // One generator tick at the given host local time; true when a value changed.
  bool tick(std::tm host_time);

  bool set_register_value(std::uint64_t index, double value);
  bool set_register_generator(std::uint64_t index, const ValueGenerator& generator);

  // The words of register `index` from its table (its width, cut at the table's end).
  std::vector<std::uint16_t> register_words(std::size_t index) const;

  const std::shared_ptr<const DeviceMap>& map() const { return map_; }
  std::uint8_t unit() const { return unit_; }
  const std::vector<double>& values() const { return values_; }
  const std::vector<ValueGenerator>& generators() const { return generators_; }
  SimulatorFaults faults;

  // The answer of the read and write operations: 0 for ok, else the exception code.
  std::uint8_t read_bits(RegisterKind kind, std::uint16_t start, std::uint16_t quantity, std::vector<std::uint8_t>& out);
  std::uint8_t read_registers(RegisterKind kind, std::uint16_t start, std::uint16_t quantity,
                              std::vector<std::uint8_t>& out);
  std::uint8_t write_coils(std::uint16_t start, std::span<const std::uint8_t> values);
  std::uint8_t write_registers(std::uint16_t start, std::span<const std::uint16_t> words);

 private:
  AddressTable& table(RegisterKind kind) { return tables_[static_cast<std::size_t>(kind)]; }
  const AddressTable& table(RegisterKind kind) const { return tables_[static_cast<std::size_t>(kind)]; }
  bool store_register_value(std::size_t index);
  bool refresh_clock_registers();
  std::tm device_time() const;

  std::shared_ptr<const DeviceMap> map_;
  std::vector<double> values_;
  std::vector<ValueGenerator> generators_;
  std::vector<double> base_values_;
  std::vector<bool> sentinel_hold_;
  std::vector<ClockField> clock_fields_;
  std::array<AddressTable, 4> tables_;  // by RegisterKind
  std::int64_t clock_offset_s_ = 0;
  std::tm host_time_{};
  std::uint64_t ticks_ = 0;
  std::uint64_t noise_ = 0;
  std::uint8_t unit_ = 1;
  // Scratch of multi-register writes, reused.
  struct PlannedValue {
    std::size_t index;
    double value;
    bool ascii;
  };
  std::vector<PlannedValue> planned_;
  std::vector<std::pair<ClockField, double>> planned_clock_;
};

}  // namespace mb::engine
