-- The scene's effect pools: hit sparks, the damage numbers and the guard,
-- knock-out and critical effects that hits ask the scene for.
local Z = ...
local action, commands, commands2, machine, particle =
    Z.action, Z.commands, Z.commands2, Z.machine, Z.particle

local effects = {}

-- A short-lived node at the place of a hit.
local function flash(life)
    return commands.createPool(commands.createLuaFactory(function()
        local node = machine.createMachine()
        local list = commands.createCommandList()
        commands.addToCommandList(list, commands2.createSimplePosition(0.3))
        commands.addToCommandList(list, commands2.createSimpleLife(life))
        machine.setCommandToMachine(node, list)
        return node
    end))
end

-- The pools the scene asks for by name, bound to the globals below; they
-- must be asked for before the scene enters.
function effects.register(scene)
    for _, name in ipairs { "createDamageViewer", "createGuardEffect", "createKOEffect",
                            "createCriticalEffect", "createHitEffect" } do
        action.getPool(scene, name)
    end
    return { hit = action.getPool(scene, "createHitEffect") }
end

function createDamageViewer(scene) return commands.createPool(action.createDamageViewer()) end
function createHitEffect(scene) return flash(8) end
function createGuardEffect(scene) return flash(10) end
function createKOEffect(scene) return flash(20) end
function createCriticalEffect(scene) return flash(12) end

return effects
