// Serial port listing: which tty names are listed, by-id links, and a listing of this machine.
#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "mb/engine/serial_ports.hpp"

using namespace mb::engine;

TEST(SerialPorts, ListedTtyNames) {
  struct Case {
    const char* name;
    bool listed;
  };
  // A listed name is a known prefix followed by digits up to the end: ttyUSB lacks the number and
  // ttyS0x has a letter after it.
  for (auto c : {Case{"ttyUSB0", true}, Case{"ttyUSB12", true}, Case{"ttyACM3", true}, Case{"ttyS0", true},
                 Case{"ttyUSB", false}, Case{"tty0", false}, Case{"ttyS0x", false}, Case{"ptmx", false},
                 Case{"ttyprintk", false}, Case{"console", false}})
    EXPECT_EQ(is_listed_tty(c.name), c.listed) << c.name;
}

TEST(SerialPorts, ByIdLinksNameTheirCanonicalDevice) {
  korv_test::TempDir dir("mb-ports");
  auto dev = dir.path() / "dev";
  std::filesystem::create_directories(dev / "serial" / "by-id");
  korv_test::write_file(dev / "ttyUSB0", "");
  korv_test::write_file(dev / "ttyUSB1", "");
  // Relative targets resolve from the link's own directory, here back up to dev. The links are
  // crossed: FTDI sorts before Prolific but points to ttyUSB1, so the checks below show that the
  // result is ordered by device.
  std::filesystem::create_symlink("../../ttyUSB1", dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  std::filesystem::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-Prolific_PL2303-if00-port0");
  std::filesystem::create_symlink("../../gone", dev / "serial/by-id/usb-dangling");
  auto links = serial_links(dev / "serial/by-id");
  // Two of three: the dangling link is left out.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].first, std::filesystem::canonical(dev / "ttyUSB0").string());
  EXPECT_EQ(links[0].second, (dev / "serial/by-id/usb-Prolific_PL2303-if00-port0").string());
  EXPECT_EQ(links[1].first, std::filesystem::canonical(dev / "ttyUSB1").string());
  EXPECT_TRUE(serial_links(dir.path() / "missing").empty());
}

TEST(SerialPorts, ThisMachinesPortsAreListedKinds) {
  auto ports = list_serial_ports();
  ASSERT_TRUE(ports.has_value()) << ports.error();
  // On a machine without serial ports the list is empty and the loop checks nothing.
  for (auto& p : *ports) {
    EXPECT_TRUE(is_listed_tty(std::filesystem::path(p.device).filename().string())) << p.device;
    EXPECT_FALSE(p.name.empty());
    if (p.kind != SerialPortInfo::Kind::Usb) {
      EXPECT_EQ(p.vendor_id, 0) << p.device;
    }
  }
}
