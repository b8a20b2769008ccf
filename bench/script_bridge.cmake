fx_benchmark(script_bridge script_bridge.cpp DEPS fx_script)
