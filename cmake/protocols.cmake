# The protocols the program knows, one entry each, in the order of their kinds
# (korv::ProtocolKind): the kind, its names (shown, short, and its folder under the
# configuration directory), the option that builds it, its libraries (those below its engine,
# its engine, its front end) and what of them the fuzz build configures. The build's options,
# folder lists and front-end list, the kind names front ends mark themselves with, and the
# shell's list of protocols and their names all come from here.
korvel_protocol(modbus NAME "Modbus" SHORT MB FOLDER modbus OPTION KORVEL_WITH_MODBUS
                CORE mb-core ENGINE mb-engine FRONT_END mb-ui FUZZ mb-core mb-engine/fuzz mb-ui/fuzz)
korvel_protocol(opcua NAME "OPC UA" SHORT UA FOLDER opcua OPTION KORVEL_WITH_OPCUA
                CORE ua-stack opc-core ENGINE opc-engine FRONT_END opc-ui FUZZ ua-stack opc-core opc-engine/fuzz opc-ui/fuzz)
korvel_protocol(mqtt NAME "MQTT" SHORT MQ FOLDER mqtt OPTION KORVEL_WITH_MQTT
                CORE mqtt-core ENGINE mqtt-engine FRONT_END mqtt-ui FUZZ mqtt-core mqtt-engine mqtt-ui/fuzz)
