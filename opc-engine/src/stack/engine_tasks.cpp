// The task bodies the program runs the engine with.
#include "opc/engine/engine_tasks.hpp"

#include "engine/conn/session_task.hpp"
#include "stack/get_endpoints.hpp"

namespace opc {

EngineTasks stack_engine_tasks() {
  EngineTasks tasks;
  tasks.get_endpoints = run_get_endpoints;
  tasks.session = run_session;
  return tasks;
}

}  // namespace opc
