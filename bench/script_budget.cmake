fx_benchmark(script_budget script_budget.cpp DEPS fx_script)
