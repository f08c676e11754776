// Temporary placeholder until the engine lands.
namespace vellanor { int engineStub() { return 0; } }
