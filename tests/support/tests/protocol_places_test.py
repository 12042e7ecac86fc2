#!/usr/bin/env python3
"""scripts/check-protocol-places on the tree and on a small tree of the list of protocols and
the records: the tree lists its two places for each protocol and passes; a file that names
every protocol outside the two, in the program or its build, fails it and is named, while a
protocol's own behaviour in shared code, a test and a comment do not.

  protocol_places_test.py <source folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../.."))
SCRIPT = os.path.join(TOP, "scripts", "check-protocol-places")
LIST = "cmake/protocols.cmake"
RECORDS = "korv-core/include/korv/records.hpp"


def run(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)


def places(output):
    """{protocol's heading: [its places]} as the check prints them."""
    found, current = {}, None
    for line in output.splitlines():
        if " touches " in line:
            current = line.split(" touches ")[0]
            found[current] = []
        elif line.startswith("  ") and current and not line.lstrip().startswith("its own"):
            found[current].append(line.split()[0])
    return found


class ProtocolPlaces(unittest.TestCase):
    def test_the_tree_lists_two_places_for_each_protocol(self):
        done = run(TOP)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual({name: sorted(found) for name, found in places(done.stdout).items()}, {
            name: sorted([LIST, RECORDS]) for name in ("Modbus (modbus)", "OPC UA (opcua)", "MQTT (mqtt)")})

    def test_a_third_place_fails_and_is_named(self):
        every = "const ProtocolKind kinds[] = {kind_modbus, kind_opcua, kind_mqtt};\n"
        cases = [
            # (file, text, fails)
            ("app/src/stray_table.cpp", every, True),
            ("korv-core/src/stray_names.cpp", 'const char* n[] = {"Modbus", "OPC UA", "MQTT"};\n', True),
            ("app/src/stray_address.cpp",
             "bool f(const TagAddress& a) { return std::holds_alternative<ModbusAddress>(a.value) ||\n"
             "  std::holds_alternative<OpcUaAddress>(a.value) || std::holds_alternative<MqttAddress>(a.value); }\n",
             True),
            ("cmake/Stray.cmake", "if(KORVEL_WITH_MODBUS AND KORVEL_WITH_OPCUA AND KORVEL_WITH_MQTT)\nendif()\n", True),
            ("CMakeLists.txt", "set(libs mb-ui opc-ui mqtt-ui)\n", True),
            ("scripts/stray", "for lib in mb-engine opc-engine mqtt-engine; do :; done\n", True),
            ("app/src/one_protocol.cpp", "bool ua(ProtocolKind k) { return k == kind_opcua; }\n", False),
            ("app/src/commented.cpp", "// Modbus: kind_modbus, kind_opcua and kind_mqtt\n", False),
            ("app/tests/stray_test.cpp", every, False),
        ]
        for path, text, fails in cases:
            with self.subTest(path=path), tempfile.TemporaryDirectory(prefix="protocol-places-") as root:
                for kept in (LIST, RECORDS):
                    os.makedirs(os.path.dirname(os.path.join(root, kept)), exist_ok=True)
                    shutil.copy(os.path.join(TOP, kept), os.path.join(root, kept))
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
                done = run(root)
                self.assertEqual(done.returncode, 1 if fails else 0, done.stdout + done.stderr)
                listed = places(done.stdout)
                for name in ("Modbus (modbus)", "OPC UA (opcua)", "MQTT (mqtt)"):
                    self.assertEqual(sorted(listed[name]), sorted([path, LIST, RECORDS] if fails else [LIST, RECORDS]),
                                     done.stdout)
                if fails:
                    self.assertIn(f"{path}   <- not one of its two places", done.stdout)


if __name__ == "__main__":
    unittest.main()
