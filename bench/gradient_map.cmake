fx_benchmark(gradient_map gradient_map.cpp DEPS fx_tarle)
