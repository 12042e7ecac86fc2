// The simulator's plant as the check and reference scripts share it: its namespaces and its 26
// variables with their NodeIds, DataTypes, access levels, history and sampling intervals.

export const PLANT_URI = "urn:korvel:sim:water-plant";
export const DI_URI = "http://opcfoundation.org/UA/DI/";

// The variables of the plant: DataType, AccessLevel, Historizing, MinimumSamplingInterval, type.
export const ANALOG = 2368, MULTISTATE = 11238, BASE = 63;
export const VARIABLES = [
  ["Intake.P101.Speed", 11, ANALOG, 5, true, 100], ["Intake.P101.SpeedSetpoint", 11, ANALOG, 3, false, 0],
  ["Intake.P101.MotorCurrent", 10, ANALOG, 1, false, 50], ["Intake.P101.Running", 1, BASE, 1, false, 100],
  ["Intake.P101.FaultCode", 5, MULTISTATE, 1, false, 100], ["Intake.P102.Speed", 11, ANALOG, 1, false, 100],
  ["Intake.P102.SpeedSetpoint", 11, ANALOG, 3, false, 0], ["Intake.P102.MotorCurrent", 10, ANALOG, 1, false, 50],
  ["Intake.P102.Running", 1, BASE, 1, false, 100], ["Intake.P102.FaultCode", 5, MULTISTATE, 1, false, 100],
  ["Filtration.F201.DifferentialPressure", 11, ANALOG, 1, false, 100],
  ["Filtration.F201.Turbidity", 11, ANALOG, 1, false, 100],
  ["Filtration.F201.BackwashActive", 1, BASE, 1, false, 100], ["Filtration.F201.RunHours", 7, BASE, 1, false, 1000],
  ["Filtration.F202.DifferentialPressure", 11, ANALOG, 1, false, 100],
  ["Filtration.F202.Turbidity", 11, ANALOG, 1, false, 100],
  ["Filtration.F202.BackwashActive", 1, BASE, 1, false, 100], ["Filtration.F202.RunHours", 7, BASE, 1, false, 1000],
  ["Dosing.ChlorineResidual", 11, ANALOG, 1, false, 100], ["Dosing.DosingSetpoint", 11, ANALOG, 3, false, 0],
  ["Dosing.PumpStroke", 11, ANALOG, 1, false, 100], ["Storage.T301.Level", 11, ANALOG, 5, true, 100],
  ["Storage.T301.Volume", 11, ANALOG, 1, false, 100], ["Devices.RTU7.OutletFlow", 11, ANALOG, 1, false, 100],
  ["Devices.RTU7.OutletPressure", 11, ANALOG, 1, false, 100], ["Devices.RTU7.Online", 1, BASE, 1, false, 1000],
];

